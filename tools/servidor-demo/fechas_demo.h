#pragma once

#include <chrono>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// Sample data that follows the calendar. In `texto`, "{{dia+N}}" (or "{{dia-N}}") becomes the
// local date N days from `ahora` as "yyyy-MM-dd", and "{{dia+N HH:mm}}" that day's local time
// in ISO 8601 with the zone's offset at that instant ("2026-12-18T09:30:00-05:00"). The zone
// is the C library's (TZ). Anything else between braces stays as it is.
inline std::string conFechasDemo(std::string_view texto,
                                 std::chrono::system_clock::time_point ahora);

namespace fechas_demo_detalle {

struct Marca {
    int dias = 0;
    // None: the date alone.
    std::optional<int> hora{};
    int minuto = 0;
};

inline bool esDigito(char c) {
    return c >= '0' && c <= '9';
}

// Two digits at `desde`, at most `tope`.
inline std::optional<int> dosDigitos(std::string_view texto, std::size_t desde, int tope) {
    if (texto.size() < desde + 2 || !esDigito(texto[desde]) || !esDigito(texto[desde + 1])) {
        return std::nullopt;
    }
    const int valor = (texto[desde] - '0') * 10 + (texto[desde + 1] - '0');
    return valor <= tope ? std::optional(valor) : std::nullopt;
}

// What is between the braces: "dia", a sign, up to five digits, then " HH:mm" or nothing.
inline std::optional<Marca> leerMarca(std::string_view dentro) {
    constexpr std::string_view kDia = "dia";
    if (!dentro.starts_with(kDia) || dentro.size() < kDia.size() + 2) {
        return std::nullopt;
    }
    const char signo = dentro[kDia.size()];
    if (signo != '+' && signo != '-') {
        return std::nullopt;
    }
    std::size_t i = kDia.size() + 1;
    const std::size_t primera = i;
    int dias = 0;
    while (i < dentro.size() && esDigito(dentro[i]) && i - primera < 5) {
        dias = dias * 10 + (dentro[i] - '0');
        ++i;
    }
    if (i == primera) {
        return std::nullopt;
    }
    Marca marca{.dias = signo == '-' ? -dias : dias};
    if (i == dentro.size()) {
        return marca;
    }
    if (dentro.size() != i + 6 || dentro[i] != ' ' || dentro[i + 3] != ':') {
        return std::nullopt;
    }
    marca.hora = dosDigitos(dentro, i + 1, 23);
    const std::optional<int> minuto = dosDigitos(dentro, i + 4, 59);
    if (!marca.hora || !minuto) {
        return std::nullopt;
    }
    marca.minuto = *minuto;
    return marca;
}

inline std::string escrita(const Marca& marca, const std::tm& hoy) {
    std::tm dia{};
    dia.tm_year = hoy.tm_year;
    dia.tm_mon = hoy.tm_mon;
    // mktime carries the days over month and year ends, and finds the offset of that instant.
    dia.tm_mday = hoy.tm_mday + marca.dias;
    // Midday for a date alone: no change of daylight time moves it to another day.
    dia.tm_hour = marca.hora.value_or(12);
    dia.tm_min = marca.minuto;
    dia.tm_isdst = -1;
    std::mktime(&dia);
    char texto[40];
    if (!marca.hora) {
        return std::string(texto, std::strftime(texto, sizeof texto, "%Y-%m-%d", &dia));
    }
    std::string instante(texto, std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%S%z", &dia));
    // "-0500" as ISO 8601 writes it in full: "-05:00".
    if (instante.size() >= 5) {
        instante.insert(instante.size() - 2, 1, ':');
    }
    return instante;
}

}  // namespace fechas_demo_detalle

inline std::string conFechasDemo(std::string_view texto,
                                 std::chrono::system_clock::time_point ahora) {
    namespace d = fechas_demo_detalle;
    const std::time_t segundos = std::chrono::system_clock::to_time_t(ahora);
    std::tm hoy{};
    localtime_r(&segundos, &hoy);
    std::string lleno;
    lleno.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const std::size_t abre = texto.find("{{", i);
        if (abre == std::string_view::npos) {
            break;
        }
        const std::size_t cierra = texto.find("}}", abre + 2);
        if (cierra == std::string_view::npos) {
            break;
        }
        const std::optional<d::Marca> marca =
            d::leerMarca(texto.substr(abre + 2, cierra - abre - 2));
        if (!marca) {
            // A brace further on may open a mark of its own.
            lleno.append(texto.substr(i, abre + 1 - i));
            i = abre + 1;
            continue;
        }
        lleno.append(texto.substr(i, abre - i));
        lleno += d::escrita(*marca, hoy);
        i = cierra + 2;
    }
    lleno.append(texto.substr(i));
    return lleno;
}
