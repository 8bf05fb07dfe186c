/*
 * Turns input bytes into writes on a broker's segment, in between which a reader gets its turn.
 * Regular writes go through writer_, while raw bytes are put over the areas reached through the
 * broker and through events_, a view built on the second handle segment_. The node and place of
 * the last placing step carry over to the later steps, which do nothing to the tree while there is
 * no node.
 */
#include "zbn/model/testing/segment_script.h"

#include <cstring>
#include <string>

namespace zbn::testing {
namespace {

// Puts bytes over an area, past its eyecatcher (which is how the area is found).
void patch(ZBN_Shared_Area* area, size_t offset, const std::vector<uint8_t>& bytes) {
  // The size must exceed 8, or the modulus below would be zero or wrap around.
  if (bytes.empty() || area == nullptr || area->getAddress() == nullptr || area->getSize() <= 8) return;
  const size_t size = static_cast<size_t>(area->getSize());
  // Any offset is folded into the part behind the first 8 bytes: with size 4096, offset 5000 gives
  // 8 + 5000 % 4088 = 920. Bytes that would pass the area's end are cut off.
  offset = 8 + offset % (size - 8);
  std::memcpy(static_cast<unsigned char*>(area->getAddress()) + offset, bytes.data(),
              std::min(bytes.size(), size - offset));
}

std::string name(const char* kind, uint8_t n) { return kind + std::to_string(n); }

}  // namespace

// writer_ must come first, as segment_ is built from its broker; events_ can be set up once
// segment_ is initialized.
SegmentScript::SegmentScript() : writer_(kScriptUuid, kScriptLabel), segment_(&writer_.broker()) {
  segment_.init();
  events_.init(&segment_);
}

SegmentScript::~SegmentScript() {
  // Taken down in the reverse order of the setup, the view before the segment it was made from.
  events_.cleanup();
  segment_.cleanup();
}

bool SegmentScript::OK() const { return writer_.OK() && segment_.OK() && events_.OK(); }

void SegmentScript::play(fuzz::InputReader& input, const std::function<void()>& read) {
  NodePlace place;
  ZBN_Node* node = nullptr;
  for (int step = 0; step < 32 && !input.done(); ++step) {
    switch (input.byte() % 6) {
      case 0: {
        // The small ranges make repeated names likely, so that scripts also reach entries that
        // exist already.
        place.group = name("EG", input.byte() % 4);
        place.flow = name("F", input.byte() % 4);
        place.node = name("N", input.byte() % 8);
        place.nodeType = input.byte() % 6;
        const std::vector<uint8_t> subFlow = input.record();
        place.subFlow.assign(subFlow.begin(), subFlow.end());
        node = writer_.placeNode(place);
        break;
      }
      case 1: {
        const int bytes = input.byte() * 64;
        const int elapsed = input.byte();
        const int queued = input.byte();
        // The bytes are consumed even without a node, so the steps that follow start at the same
        // input position either way.
        if (node != nullptr) writer_.count(node, bytes, elapsed, queued);
        break;
      }
      case 2: {
        const std::vector<uint8_t> message = input.record();
        const int posts = input.byte() % 8;
        if (node == nullptr) break;
        ZBN_EVTR* eventTemplate = writer_.registerTemplate(place, std::string(message.begin(), message.end()));
        for (int i = 0; i < posts && eventTemplate != nullptr; ++i) writer_.postEvent(eventTemplate, i);
        break;
      }
      case 3:
        if (node != nullptr) writer_.removeNode(node);
        break;
      case 4: {
        const int which = input.byte() % 3;
        size_t offset = input.byte();
        // A statement of its own, because the operands of a single expression could be read in
        // either order. The bytes 0x34 and 0x12 give 0x1234.
        offset |= static_cast<size_t>(input.byte()) << 8;
        const std::vector<uint8_t> bytes = input.record();
        ZBN_Shared_Area* areas[] = {writer_.broker().getStatsArea(), events_.getTemplatesArea(),
                                    events_.getDataArea()};
        patch(areas[which], offset, bytes);
        break;
      }
      default:
        read();
        break;
    }
  }
}

}  // namespace zbn::testing
