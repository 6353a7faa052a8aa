// Resource ids of the Delvaro program.
#pragma once

#define IDD_DELVARO_DIALOG 102
