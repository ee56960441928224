#pragma once

// The file-list manager's dialogs in the window: Qt's file dialogs (open
// files, choose a folder, open a play list, save a play list), a Yes/No
// message box, and the desktop's file manager. Each dialog is modal to the
// parent; a cancelled dialog answers nothing. User-interface thread only.

#include "framework/listfichierman.h"

class QWidget;

TListFichierDialogs FileListDialogs(QWidget *parent);
