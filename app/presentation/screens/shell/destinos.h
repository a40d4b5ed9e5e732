#pragma once

#include "domain/entities/admin_user.h"
#include "domain/entities/user_role.h"
#include "presentation/widgets/iconos.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The sections of the menu, in this order.
enum class Grupo { ninguno, atender, negocio, administracion };

// "Atender", "Mi negocio", "Administración"; empty for ninguno.
QString captionDe(Grupo grupo);

// One place the menu offers. Its glyph is drawn outlined while idle and filled when selected.
struct Destino {
    QString label;
    Icono icono;
    QString ruta;
    Grupo grupo = Grupo::ninguno;
    // Shown on the phone's bottom bar instead of the label.
    std::optional<QString> shortLabel{};

    bool operator==(const Destino&) const = default;
};

// What of the business the menu depends on; all false without a user.
struct BanderasDelMenu {
    bool medicina = false;
    bool flotas = false;
    bool tienda = false;
    bool ventaDirecta = false;
    bool facturacion = false;
    bool historia = false;
};

// The role the menu is built for: the user's role text, "agent" without one.
UserRole rolDelMenu(const std::optional<AdminUser>& usuario);
BanderasDelMenu banderasDe(const std::optional<AdminUser>& usuario);

// The destinations the menu offers, in order. The role decides first: the platform and the
// supervisor have fixed lists, a doctor sees only the clinical record and invoicing flags.
std::vector<Destino> destinationsFor(UserRole rol, const BanderasDelMenu& banderas);
std::vector<Destino> destinationsFor(const std::optional<AdminUser>& usuario);

// The destination whose route is the longest prefix of `ubicacion` (the first of equal length
// wins), or -1.
int indiceActual(const std::vector<Destino>& destinos, QStringView ubicacion);

// The own account is reached from the footer: under it no destination shows as selected.
bool enPerfil(QStringView ubicacion);

// The phone's split of the destinations: the first four in no group or in "Atender" go on the
// bottom bar, every other one to the "more" sheet (indices into the destinations, in order).
struct RepartoDelTelefono {
    std::vector<int> barra;
    std::vector<int> hoja;
};
RepartoDelTelefono repartoDelTelefono(const std::vector<Destino>& destinos);

// The bottom bar's selected item: the current destination's place on the bar, or
// reparto.barra.size() (the "Más" item) when there is none, it is not on the bar, or the
// location is the own account.
int seleccionDeLaBarra(const RepartoDelTelefono& reparto, int actual, QStringView ubicacion);

// The phone's app bar title: "Mi perfil" under "/perfil", "Velarix Console" when no
// destination matches, else the current destination's label.
QString tituloDelTelefono(const std::vector<Destino>& destinos, QStringView ubicacion);

// The groups of these destinations in order of first appearance.
std::vector<Grupo> gruposEnOrden(const std::vector<Destino>& destinos,
                                 const std::vector<int>& indices);
