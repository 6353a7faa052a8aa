// Resource ids of the Tonvale program.
#pragma once

#define IDD_TONVALE_DIALOG 102
// The main window's icon, and the one of the styled boards.
#define IDI_TONVALE 130
#define IDI_TONVALE_STYLED 133
// The sliders' value tip: a popup without controls.
#define IDD_INTELLITIP 151
// The ASIO launcher's hidden dialog (CAsioConfigDialog::IDD).
#define IDD_ASIO_CONFIG 147
// The skinned message box: a popup without caption bar, border or controls; the skin sizes it.
#define IDD_MESSAGE_DLG 7450
// The video agent's version dialog: caption, system menu and an OK button.
#define IDD_LUMAR_VERSION 145
// The tool dialog of the card's parameter files (the main window's hidden command) and its buttons.
#define IDD_DRIVER_PARAMS_IO 139
#define IDC_PARAMS_SAVE_TO_FILE 1007
#define IDC_PARAMS_READ_FROM_FILE 1008
#define IDC_PARAMS_RESTORE 1009
// The pointing hand that pages show over their clickable areas.
#define IDC_HAND_POINTER 5049

// The board maker's PCI subsystem vendor id (four hex digits), which completes the subsystem key
// of every board the program serves.
#define IDS_BOARD_SUBSYS_VENDOR 60001

// The tray icon's popup menu (its id is the icon's) and its commands.
#define IDR_TRAY_MENU 485
#define ID_APP_ABOUT 32771
#define ID_PARAMS_FILE 32774
#define ID_TRAY_RESTORE 32887
#define ID_TRAY_EXIT 32888
#define ID_TRAY_ASIO 32889
#define ID_UNINSTALL_EXIT 32900
// The docked panels: borderless popups without controls; their skins size them.
#define IDD_STATUS_PANEL 150
#define IDD_APPLICATION_PANEL 154
