#pragma once

#include "domain/converter/version.h"
#include "domain/model/platform_info.h"

#include <QCoroTask>

#include <optional>

// Releases of the launcher itself.
class PlatformInfoRepository {
public:
    virtual ~PlatformInfoRepository() = default;

    // The release the platform offers to a launcher of `version`; none when it offers nothing
    // (the service decides what is newer).
    virtual QCoro::Task<std::optional<PlatformInfo>> latest(Version version) = 0;
};
