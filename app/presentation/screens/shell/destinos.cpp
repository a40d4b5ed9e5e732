/*
 * Turns the user's role and business flags into the ordered list of menu destinations, and works
 * out from a location which one is selected, what the phone's title says and how its bar and sheet
 * share the list. indiceActual gives a position in that list, repartoDelTelefono splits the list
 * by position, and seleccionDeLaBarra turns the first into a place in the second. Indices
 * therefore hold only for the list they were computed from. The order in which destinationsFor
 * adds entries also decides which of them reach the phone's bar.
 */
#include "presentation/screens/shell/destinos.h"

#include <algorithm>

QString captionDe(Grupo grupo) {
    switch (grupo) {
        case Grupo::atender:
            return QStringLiteral("Atender");
        case Grupo::negocio:
            return QStringLiteral("Mi negocio");
        case Grupo::administracion:
            return QStringLiteral("Administración");
        // There is no default case, so a compiler that checks enum switches can point out a new
        // group without a caption.
        case Grupo::ninguno:
            break;
    }
    return {};
}

UserRole rolDelMenu(const std::optional<AdminUser>& usuario) {
    return UserRole::fromString(usuario ? QStringView(usuario->role) : u"agent");
}

BanderasDelMenu banderasDe(const std::optional<AdminUser>& usuario) {
    if (!usuario) {
        return {};
    }
    // The first three flags compare the same text, so at most one of them is true; the other three
    // are independent of it. Designated initialisers must keep the order in which the struct
    // declares its fields.
    return {.medicina = usuario->perfil == QLatin1String("medicina"),
            .flotas = usuario->perfil == QLatin1String("flotas"),
            .tienda = usuario->perfil == QLatin1String("tienda"),
            .ventaDirecta = usuario->esVentaDirecta(),
            .facturacion = usuario->facturacion,
            .historia = usuario->historiaClinica};
}

namespace {

// Closes the list of every role. Its group puts it under a heading and, on the phone, in the sheet
// and not on the bar.
Destino ajustes() {
    return {QStringLiteral("Ajustes"), Icono::ajustes, QStringLiteral("/settings"),
            Grupo::administracion};
}

}  // namespace

std::vector<Destino> destinationsFor(UserRole rol, const BanderasDelMenu& b) {
    using G = Grupo;
    if (rol == UserRole::superadmin) {
        return {
            {QStringLiteral("Clientes"), Icono::tienda, QStringLiteral("/clients")},
            {QStringLiteral("Supervisores"), Icono::arbol, QStringLiteral("/supervisores")},
            {QStringLiteral("Historial de pagos"), Icono::recibo, QStringLiteral("/pagos")},
            {QStringLiteral("Precios"), Icono::etiqueta, QStringLiteral("/precios")},
            ajustes(),
        };
    }
    // "/red" is a prefix of the next three routes, so the selection relies on indiceActual
    // preferring the longest match. On the phone the four ungrouped entries fill the bar.
    if (rol == UserRole::supervisor) {
        return {
            {QStringLiteral("Mi red"), Icono::arbol, QStringLiteral("/red")},
            {QStringLiteral("Comisiones"), Icono::billetes, QStringLiteral("/red/comisiones")},
            {QStringLiteral("Pagos de mis empresas"), Icono::recibo, QStringLiteral("/red/pagos")},
            {QStringLiteral("Simulador"), Icono::calculadora, QStringLiteral("/red/simulador")},
            ajustes(),
        };
    }
    const Destino citas{QStringLiteral("Citas"), Icono::agenda, QStringLiteral("/citas"),
                        G::atender};
    const Destino historia{QStringLiteral("Historial clínico"), Icono::carpetaCompartida,
                           QStringLiteral("/historia"), G::atender, QStringLiteral("Historial")};
    const Destino facturacion{QStringLiteral("Facturación"), Icono::recibo,
                              QStringLiteral("/facturacion"), G::atender};
    std::vector<Destino> d;
    // The medicina flag is not consulted for a doctor, who gets Citas in any case.
    if (rol == UserRole::medico) {
        d.push_back(citas);
        if (b.historia) {
            d.push_back(historia);
        }
        if (b.facturacion) {
            d.push_back(facturacion);
        }
        d.push_back(ajustes());
        return d;
    }
    const bool gestiona = rol == UserRole::owner || rol == UserRole::admin;
    // The destination is built before the condition is tested, and simply dropped when it is
    // false.
    auto si = [&d](bool condicion, Destino destino) {
        if (condicion) {
            d.push_back(std::move(destino));
        }
    };
    // Order matters below: the side bar opens a heading at each change of group, so entries of one
    // group have to stay adjacent. With every flag false and no managing role the list is Inicio,
    // Chats, Conocimiento, Automatización, Canales, Saldo and Ajustes.
    si(true, {QStringLiteral("Inicio"), Icono::tablero, QStringLiteral("/dashboard")});
    si(true, {QStringLiteral("Chats"), Icono::conversaciones, QStringLiteral("/conversations"),
              G::atender});
    si(b.medicina, citas);
    si(b.medicina && b.historia, historia);
    si(b.medicina && b.facturacion, facturacion);
    si(b.ventaDirecta, {QStringLiteral("Interesados"), Icono::buscarPersona,
                        QStringLiteral("/interesados"), G::atender});
    si(b.tienda, {QStringLiteral("Vender"), Icono::caja, QStringLiteral("/vender"), G::atender});
    si(b.tienda,
       {QStringLiteral("Productos"), Icono::inventario, QStringLiteral("/productos"), G::atender});
    si(b.ventaDirecta,
       {QStringLiteral("Pedidos"), Icono::bolsa, QStringLiteral("/pedidos"), G::atender});
    si(b.tienda,
       {QStringLiteral("Clientes"), Icono::personas, QStringLiteral("/clientes"), G::negocio});
    si(b.tienda && gestiona,
       {QStringLiteral("Cuentas"), Icono::tendencia, QStringLiteral("/cuentas"), G::negocio});
    // This "Atender" entry follows entries of "Mi negocio", yet the two do not meet: banderasDe
    // sets at most one of tienda and flotas.
    si(b.flotas,
       {QStringLiteral("Mis carros"), Icono::camion, QStringLiteral("/carros"), G::atender});
    si(true, {QStringLiteral("Conocimiento"), Icono::libro, QStringLiteral("/faqs"), G::negocio});
    si(true, {QStringLiteral("Automatización"), Icono::envioProgramado,
              QStringLiteral("/automations"), G::negocio});
    si(gestiona,
       {QStringLiteral("Campañas"), Icono::megafono, QStringLiteral("/campanas"), G::negocio});
    si(true, {QStringLiteral("Canales"), Icono::hub, QStringLiteral("/channels"), G::negocio});
    si(gestiona,
       {QStringLiteral("Equipo"), Icono::grupo, QStringLiteral("/users"), G::administracion});
    si(true,
       {QStringLiteral("Saldo"), Icono::billetera, QStringLiteral("/saldo"), G::administracion});
    d.push_back(ajustes());
    return d;
}

std::vector<Destino> destinationsFor(const std::optional<AdminUser>& usuario) {
    return destinationsFor(rolDelMenu(usuario), banderasDe(usuario));
}

int indiceActual(const std::vector<Destino>& destinos, QStringView ubicacion) {
    int mejor = -1;
    qsizetype largo = -1;
    for (int i = 0; i < int(destinos.size()); ++i) {
        const QString& ruta = destinos[size_t(i)].ruta;
        // The strict comparison lets the first of equally long routes win. For "/red/pagos" in the
        // supervisor's list, "/red" matches with 4 characters and is then beaten by "/red/pagos"
        // with 10, giving index 2.
        if (ubicacion.startsWith(ruta) && ruta.size() > largo) {
            mejor = i;
            largo = ruta.size();
        }
    }
    return mejor;
}

bool enPerfil(QStringView ubicacion) {
    return ubicacion.startsWith(u"/perfil");
}

RepartoDelTelefono repartoDelTelefono(const std::vector<Destino>& destinos) {
    constexpr size_t kEnLaBarra = 4;
    RepartoDelTelefono r;
    for (int i = 0; i < int(destinos.size()); ++i) {
        const Grupo g = destinos[size_t(i)].grupo;
        // Once the bar is full, later entries go to the sheet even if their group would qualify. A
        // shop with direct sales gets Inicio, Chats, Interesados and Vender on the bar, and
        // Productos and Pedidos in the sheet.
        const bool cabe =
            r.barra.size() < kEnLaBarra && (g == Grupo::ninguno || g == Grupo::atender);
        (cabe ? r.barra : r.hoja).push_back(i);
    }
    return r;
}

int seleccionDeLaBarra(const RepartoDelTelefono& reparto, int actual, QStringView ubicacion) {
    // One past the last place on the bar stands for the "Más" item. With bar {0, 1, 2, 3},
    // destination 2 gives 2 and destination 6 gives 4.
    const int mas = int(reparto.barra.size());
    if (actual < 0 || enPerfil(ubicacion)) {
        return mas;
    }
    const auto en = std::find(reparto.barra.begin(), reparto.barra.end(), actual);
    return en == reparto.barra.end() ? mas : int(en - reparto.barra.begin());
}

QString tituloDelTelefono(const std::vector<Destino>& destinos, QStringView ubicacion) {
    // Tested before any lookup, since the own account is not among the destinations.
    if (enPerfil(ubicacion)) {
        return QStringLiteral("Mi perfil");
    }
    const int actual = indiceActual(destinos, ubicacion);
    return actual < 0 ? QStringLiteral("Velarix Console") : destinos[size_t(actual)].label;
}

std::vector<Grupo> gruposEnOrden(const std::vector<Destino>& destinos,
                                 const std::vector<int>& indices) {
    std::vector<Grupo> grupos;
    for (int i : indices) {
        const Grupo g = destinos[size_t(i)].grupo;
        // A group that reappears later is not added again, so the sheet draws one block per group
        // even when its entries are apart.
        if (std::find(grupos.begin(), grupos.end(), g) == grupos.end()) {
            grupos.push_back(g);
        }
    }
    return grupos;
}
