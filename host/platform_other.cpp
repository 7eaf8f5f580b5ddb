#include "host_platform.h"

void HostPlatform::prepareProcess() {}
void HostPlatform::finishProcess() {}
void HostPlatform::attachWindow(QWidget*) {}
