#pragma once

#include "domain/repository/body_part_repository.h"

// The profile form's injury-site choices for widget tests without a platform service: none.
namespace TestSupport {
class EmptyBodyPartRepository : public BodyPartRepository {
public:
    QCoro::Task<QList<BodyPartPtr>> list() override { co_return QList<BodyPartPtr>(); }
};
} // namespace TestSupport
