// Where each file of the programs lives, in the two layouts q5 is installed in:
//
//   portable  one folder the agent owns: the programs and every file beside them.
//   packaged  the programs read-only in a system folder (the Debian package's /opt/q5) with the
//             marker file "packaged-layout" beside them; the administrator's settings in the
//             folder the marker names (/etc/q5); what a program writes in the agent's XDG
//             folders: settings under $XDG_CONFIG_HOME/q5/, the logs and the agents' recent
//             calls under $XDG_STATE_HOME/q5/.
//
// The marker decides, not the folder's permissions: a portable folder the agent cannot write
// stays portable (and fails to save visibly) instead of quietly moving the agent's files.
// Everything is read on each call, so a test can point each case at its own folders.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace q5::base {

enum class Layout { Portable, Packaged };

// The marker's name. Its first line is the absolute folder of the administrator's settings;
// anything else there means /etc/q5.
inline constexpr const char* kPackagedLayoutMarker = "packaged-layout";

Layout CurrentLayout();

// The administrator's settings folder with a trailing '/'; empty in the portable layout.
std::string AdministratorFolder();

// Folder of the agent's own settings (config.ini, lock.ini, a pbxtype.ini the control writes),
// with a trailing '/': the program folder, or $XDG_CONFIG_HOME/q5/ (else ~/.config/q5/).
std::string AgentSettingsFolder();

// Folder of what the programs keep between runs that is no setting (the log folders, the agents'
// recent calls), with a trailing '/': the program folder, or $XDG_STATE_HOME/q5/ (else
// ~/.local/state/q5/).
std::string StateFolder();

// Folder that holds the log folders Log2/ and Log3/: the state folder.
std::string LogFolder();

// The files that make up the settings file `name` (config.ini, pbxtype.ini, q5.ini, lock.ini),
// the lowest layer first. Portable: the program folder's alone. Packaged: the administrator's, then
// the agent's; lock.ini is the agent's alone (no file there means never lock). A key set in a later
// layer wins over the same key below it, so an administrator's change reaches every agent who has
// not set that key; a missing file sets nothing. The last layer is SettingsFileToWrite's.
std::vector<std::string> SettingsLayers(std::string_view name);

// The agent's own layer of `name`, where a program writes it: in the packaged layout its folder is
// created. A writer puts there only what the agent's own actions set, never a copy of the rest.
std::string SettingsFileToWrite(std::string_view name);

// Who may read what a program creates. The agent's XDG folders hold what the agent typed and whom
// they called, so there every new file is 0600 and every new folder 0700 whatever the umask; a
// portable folder's own files are left to the umask, as any program's are.
enum class Privacy { Umask, OwnerOnly };

// OwnerOnly in the packaged layout, Umask in a portable folder.
Privacy AgentFilesPrivacy();

// The mode to create a file with: 0600 for OwnerOnly (set exactly, see MakePrivate), else 0666
// for the umask to narrow.
mode_t NewFileMode(Privacy privacy);

// Makes `folder` and every missing folder above it; the new ones are 0700 for OwnerOnly. True when
// `folder` is a folder afterwards.
bool MakeFolders(const std::string& folder, Privacy privacy);

// In the packaged layout sets this process's umask to 077, so that what it and its children create
// without a mode of their own (the toolkit's files, such as Qt's file dialog history in
// $XDG_CONFIG_HOME/QtProject.conf, and what the programs it starts write) is the agent's alone too.
// A portable folder keeps the umask the program was started with.
void KeepNewFilesPrivateWhenPackaged();

// The umask the program was started with (the current one before KeepNewFilesPrivateWhenPackaged
// ran): what the programs it starts for the agent get, whose files are theirs to share (a browser's
// downloads, a new q5 that learns the agent's umask in turn).
mode_t StartedUmask();

// Takes group and other access away from an existing file or folder (a file made before its
// folder was private, or by an older version). False when it cannot be changed.
bool MakePrivate(const std::string& path);

}  // namespace q5::base
