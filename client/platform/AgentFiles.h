#pragma once
// Where the files that belong to one agent live. The one place to point them elsewhere.

#include <QString>

namespace q5 {

// The agent's own folder with a trailing '/': below the agent's settings folder of the layout in
// force (the program folder, or the XDG config folder when packaged), one folder per account.
// Any account text maps to one plain folder name (nothing in it can climb out).
QString AgentFolder(const QString& account);

// A file of the agent's folder; the folder is made when missing.
QString AgentFile(const QString& account, const QString& name);

}  // namespace q5
