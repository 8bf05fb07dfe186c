// The bound of one sample: the most bytes of rows one use of a request may
// hold (the rows of a sample, or of one push), and so the most a requester is
// sent in one sample. There is no bound on the count of rows below it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace agf {

// AGF_MAX_SAMPLE_BYTES, when set, gives the bound; else this.
inline constexpr size_t kDefaultMaxSampleBytes = size_t{256} << 20;
// The largest bound that can be set: what agfctl takes in one sample.
inline constexpr size_t kLargestMaxSampleBytes = size_t{1} << 30;

// The bound a setting gives: a whole decimal number from 1 to
// kLargestMaxSampleBytes; nothing, with the reason, for anything else.
std::optional<size_t> readMaxSampleBytes(const std::string& text, std::string& error);

// The bound in force: AGF_MAX_SAMPLE_BYTES as read at the first call, or the
// default when it is unset (zhpmain refuses to start when it is set badly).
size_t maxSampleBytes();

// How a sample cut at the bound is reported: the rows kept and the rows
// refused (at least; an agent may stop inserting at the first refusal).
std::string cutSampleMessage(size_t rowsKept, size_t rowsRefused);

}  // namespace agf
