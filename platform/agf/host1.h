// Host facts handed to the framework when a subnode is tied to this host. Each
// text is computed once per process and stays valid until it ends.
#pragma once

// "<operating system>~<release>", e.g. "Linux~6.1.0-18-amd64".
const char* HOST1_GetInfo();
// The host name.
const char* HOST1_GetLocation();
// "ip:#<address>": the first IPv4 address of an interface that is up and not
// the loopback, or 127.0.0.1 when there is none.
const char* HOST1_GetAddress();
