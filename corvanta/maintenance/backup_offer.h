// Before Restore settings puts the factory settings in place of the printer's
// own, the user may keep the present ones in a file that the command-line
// tool's "restore" puts back.
#pragma once

class QWidget;

enum class BackupChoice {
    Save, // save a backup, then ask whether to restore
    Skip, // ask whether to restore without one
    Cancel, // send nothing
};

// Save is the default: Enter pressed out of habit costs a file dialog, never
// the settings. Escape cancels.
BackupChoice offerBackup(QWidget* parent);
