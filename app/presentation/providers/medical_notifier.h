#pragma once

#include "presentation/providers/session_notifier.h"

// The base of the practice's holders, which live in the medical session scope.
class MedicalNotifier : public SessionNotifier {
    Q_OBJECT
public:
    using SessionNotifier::SessionNotifier;
};
