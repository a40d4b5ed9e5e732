#include "domain/entities/auth_session.h"
