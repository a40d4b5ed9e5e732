#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// The device's zone for one case, put back afterwards. Qt's local conversions go through the C
// library, which reads TZ again after tzset().
class ZonaDelEquipo {
public:
    explicit ZonaDelEquipo(const char* zona) {
        if (const char* antes = std::getenv("TZ")) {
            anterior_ = antes;
        }
        setenv("TZ", zona, 1);
        tzset();
    }
    ~ZonaDelEquipo() {
        if (anterior_) {
            setenv("TZ", anterior_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZonaDelEquipo(const ZonaDelEquipo&) = delete;
    ZonaDelEquipo& operator=(const ZonaDelEquipo&) = delete;

private:
    std::optional<std::string> anterior_;
};
