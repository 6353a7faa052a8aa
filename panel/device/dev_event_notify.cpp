#include "dev_event_notify.h"

#include "dev_event_instance.h"

CDevEventNotify::CDevEventNotify() { CDevEventInstance::GetInstance()->AddListener(this); }

CDevEventNotify::~CDevEventNotify() { CDevEventInstance::GetInstance()->RemoveListener(this); }
