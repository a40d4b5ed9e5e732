#pragma once

#include "core/errors/api_exception.h"
#include "esperar.h"

#include <gtest/gtest.h>

// The ApiException a task ends in; a test failure when it ends well.
template <class T>
ApiException falloDe(QCoro::Task<T> task) {
    try {
        esperar(std::move(task));
    } catch (const ApiException& e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return ApiException(QString(), std::nullopt, ApiErrorType::unknown);
}
