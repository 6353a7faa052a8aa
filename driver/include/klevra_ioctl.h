// The driver's private I/O control codes, shared by the driver and its user-mode clients. All are
// METHOD_BUFFERED with FILE_ANY_ACCESS on FILE_DEVICE_UNKNOWN: one system buffer carries the
// request in and the answer out.
#pragma once

#define IOCTL_CONVERTER_CAPTURE 0x222080u  // function 0x820
#define IOCTL_ASIO_STREAM 0x222084u        // function 0x821
#define IOCTL_CONVERTER_MANAGER 0x222088u  // function 0x822
#define IOCTL_CONTROL_REQUEST 0x22208Cu    // function 0x823

// Kernel streaming's property request, which the driver looks into before PortCls does.
#ifndef IOCTL_KS_PROPERTY
#define IOCTL_KS_PROPERTY 0x2F0003u
#endif
