#pragma once
// Where the files that belong to one agent live. The one place to point them elsewhere.

#include <QString>

namespace q5 {

// The folder name of an account below agents/, one to one: a plain job number (ASCII letters,
// digits, '_' and '-', at most 64, not starting with 'x') is its own name, anything else is "x"
// and the hex of its UTF-8 bytes. Nothing in it can climb out of agents/.
QString AgentFolderName(const QString& account);

// The agent's own folder with a trailing '/': agents/<AgentFolderName> below the state folder of
// the layout in force (the program folder, or $XDG_STATE_HOME/q5/ when packaged).
QString AgentFolder(const QString& account);

// A file of the agent's folder. The folder is made when missing, 0700 like agents/ above it, and
// an existing folder or file that others could read is made the agent's alone. A folder this
// account had under an earlier version (below the settings folder, or named by the old mapping,
// which gave ".." and "x2e2e" the same folder) is moved here first, once.
QString AgentFile(const QString& account, const QString& name);

}  // namespace q5
