// Resource ids of the driver's settings dialog.
#pragma once
#define IDD_ASIO_CPL 101
#define IDB_ASIO_LOGO 102
#define IDC_BITDEPTH 1001
#define IDC_LATENCY 1002
