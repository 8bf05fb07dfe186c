// The broker agent's table loader: registers the attribute tables whose
// collectors exist, in table order 00 to 25, once, on a framework thread.
#pragma once

namespace zbn {

// Always 0: a table that cannot be registered does not stop the others.
int LoadAgents();
// LoadAgents in the form the framework's loader registration takes.
void LoadAgentsForFramework();

}  // namespace zbn
