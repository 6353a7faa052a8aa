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

// The information dialog: a borderless popup whose value fields the dialog fills; its buttons
// are made in code.
#define IDD_INFO_DLG 5025
#define IDC_INFO_FRAME 5194
#define IDC_INFO_3D_ENGINE_LABEL 5143
#define IDC_INFO_3D_ENGINE 5052
#define IDC_INFO_DRIVER_LABEL 5147
#define IDC_INFO_DRIVER 5046
#define IDC_INFO_CONTROLLER_LABEL 5148
#define IDC_INFO_CONTROLLER 5048
#define IDC_INFO_DIRECTX_LABEL 5149
#define IDC_INFO_DIRECTX 5047
#define IDC_INFO_HOOK_LABEL 5152
#define IDC_INFO_HOOK 5049
#define IDC_INFO_ASIO_LABEL 5153
#define IDC_INFO_ASIO 5050
#define IDC_INFO_PRODUCT 5051
#define IDC_INFO_NOTE 5150
#define IDC_INFO_URL_LABEL 5151
#define IDC_INFO_URL_PLACE 5061
#define IDC_INFO_CLOSE 1001
#define IDC_INFO_LUMAR 1304
#define IDC_INFO_DSP 5201
#define IDC_INFO_LEGAL 5202
#define IDC_INFO_LINK 5062
// The DSP and legal information dialog and its hidden text holder.
#define IDD_DSP_INFO 6030
#define IDC_DSP_INFO_TEXT 5202
// The three DTS logos of the legal information, one strip.
#define IDB_DTS_LOGOS 6051
// The audio-input notice: a borderless popup; everything inside is made in code.
#define IDD_AUDIO_INPUT_NOTICE 140
