// Resource ids of the Tonvale program.
#pragma once

#define IDD_TONVALE_DIALOG 102
// The main window's icon, and the one of the styled boards.
#define IDI_TONVALE 130
#define IDI_TONVALE_STYLED 133
// The sliders' value tip: a popup without controls.
#define IDD_INTELLITIP 151
// The skinned message box: a popup without caption bar, border or controls; the skin sizes it.
#define IDD_MESSAGE_DLG 7450
// The video agent's version dialog: caption, system menu and an OK button.
#define IDD_LUMAR_VERSION 145
// The pointing hand that pages show over their clickable areas.
#define IDC_HAND_POINTER 5049

// The board maker's PCI subsystem vendor id (four hex digits), which completes the subsystem key
// of every board the program serves.
#define IDS_BOARD_SUBSYS_VENDOR 60001
