/*
 * Holds the route table and matches addresses against it. emparejar() cuts the path off the
 * address, tries the patterns in table order and, at the first fit, takes over the decoded path
 * parameters and reads the query values that route names. The result points into the table instead
 * of copying the row.
 */
#include "presentation/router/rutas.h"

#include <QUrl>

// Built on the first call and constant from then on, so the `ruta` pointers handed out by
// emparejar() stay valid. Fields left out of a row take their defaults: inside the frame, no query
// parameters, no reviewer mode.
const std::vector<RutaDelPanel>& tablaDeRutas() {
    using P = Pantalla;
    static const std::vector<RutaDelPanel> rutas = {
        {QStringLiteral("/"), P::splash, false},
        {QStringLiteral("/login"), P::login, false},
        {QStringLiteral("/faqs/new"), P::faqForm, false},
        {QStringLiteral("/faqs/:id/edit"), P::faqForm, false},
        {QStringLiteral("/dashboard"), P::dashboard},
        {QStringLiteral("/faqs"), P::knowledge},
        {QStringLiteral("/estados"), P::status},
        {QStringLiteral("/automations"), P::automation},
        {QStringLiteral("/citas"), P::citas},
        {QStringLiteral("/facturacion"), P::facturacion},
        {QStringLiteral("/historia"),
         P::historia,
         true,
         {QStringLiteral("paciente"), QStringLiteral("consulta")}},
        {QStringLiteral("/campanas"), P::campanas},
        {QStringLiteral("/interesados"), P::interesados},
        {QStringLiteral("/pedidos"), P::pedidos},
        {QStringLiteral("/productos"), P::tienda},
        {QStringLiteral("/vender"), P::vender},
        {QStringLiteral("/clientes"), P::clientesTienda},
        {QStringLiteral("/cuentas"), P::cuentas},
        {QStringLiteral("/carros"), P::misCarros},
        {QStringLiteral("/conversations"), P::conversations, true, {QStringLiteral("abrir")}},
        {QStringLiteral("/channels"), P::channels},
        {QStringLiteral("/precios"), P::precios},
        {QStringLiteral("/saldo"), P::billing},
        {QStringLiteral("/users"), P::userList},
        {QStringLiteral("/clients"), P::clientList},
        {QStringLiteral("/supervisores"), P::supervisoresAdmin},
        {QStringLiteral("/pagos"), P::pagos, true, {}, true},
        {QStringLiteral("/red/pagos"), P::pagos},
        {QStringLiteral("/red"), P::miRed},
        {QStringLiteral("/red/comisiones"), P::misComisiones},
        {QStringLiteral("/red/simulador"), P::simulador},
        {QStringLiteral("/settings"), P::settings},
        {QStringLiteral("/perfil"), P::miPerfil},
    };
    return rutas;
}

namespace {

// "+" is replaced before the percent codes are read, so an encoded plus survives: "a+b%2Bc" gives
// "a b+c". In a path, "+" stays as it is.
QString decodificar(QStringView texto, bool masEsBlanco) {
    QByteArray bytes = texto.toUtf8();
    if (masEsBlanco) {
        bytes.replace('+', ' ');
    }
    return QUrl::fromPercentEncoding(bytes);
}

// The path parameters when `camino` fits `patron`, segment by segment.
std::optional<QHash<QString, QString>> encaja(const QString& patron, const QString& camino) {
    // Empty parts count: "/faqs/7/edit" splits into "", "faqs", "7" and "edit". "/faqs/" has three
    // parts and so does not fit "/faqs", which has two.
    const QStringList esperados = patron.split(u'/');
    const QStringList dados = camino.split(u'/');
    if (esperados.size() != dados.size()) {
        return std::nullopt;
    }
    QHash<QString, QString> parametros;
    for (qsizetype i = 0; i < esperados.size(); ++i) {
        const QString& esperado = esperados[i];
        if (esperado.startsWith(u':')) {
            // A parameter needs a value: "/faqs//edit" fits nothing.
            if (dados[i].isEmpty()) {
                return std::nullopt;
            }
            // Decoding after the split keeps an encoded slash inside the id instead of making it a
            // new segment.
            parametros.insert(esperado.mid(1), decodificar(dados[i], false));
        } else if (esperado != dados[i]) {
            return std::nullopt;
        }
    }
    return parametros;
}

// Gives only the parameters listed in `nombres`; others in the address are dropped.
QHash<QString, QString> leerConsulta(QStringView ubicacion, const QStringList& nombres) {
    QHash<QString, QString> valores;
    const qsizetype signo = ubicacion.indexOf(u'?');
    if (signo < 0 || nombres.isEmpty()) {
        return valores;
    }
    QStringView consulta = ubicacion.mid(signo + 1);
    if (const qsizetype almohadilla = consulta.indexOf(u'#'); almohadilla >= 0) {
        consulta = consulta.left(almohadilla);
    }
    for (QStringView par : consulta.split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "abrir=a=b" gives "a=b". A name without "=" is kept
        // with an empty value.
        const qsizetype igual = par.indexOf(u'=');
        const QString nombre = decodificar(igual < 0 ? par : par.left(igual), true);
        // The first of repeated names wins: "abrir=5&abrir=9" gives "5".
        if (nombres.contains(nombre) && !valores.contains(nombre)) {
            valores.insert(nombre, igual < 0 ? QString() : decodificar(par.mid(igual + 1), true));
        }
    }
    return valores;
}

}  // namespace

QString caminoDe(QStringView ubicacion) {
    qsizetype fin = ubicacion.size();
    for (const QChar c : {QChar(u'?'), QChar(u'#')}) {
        if (const qsizetype i = ubicacion.indexOf(c); i >= 0) {
            // Whichever mark comes first ends the path: "/faqs#a?b" gives "/faqs".
            fin = std::min(fin, i);
        }
    }
    return ubicacion.left(fin).toString();
}

QString Coincidencia::textoNoEncontrada() const {
    return QStringLiteral("Ruta no encontrada: ") + ubicacion;
}

Coincidencia emparejar(const QString& ubicacion, QVariant extra) {
    Coincidencia c{
        .ubicacion = ubicacion, .camino = caminoDe(ubicacion), .extra = std::move(extra)};
    for (const RutaDelPanel& ruta : tablaDeRutas()) {
        if (std::optional<QHash<QString, QString>> parametros = encaja(ruta.patron, c.camino)) {
            c.ruta = &ruta;
            c.parametros = std::move(*parametros);
            c.consulta = leerConsulta(ubicacion, ruta.consultas);
            return c;
        }
    }
    // Without a match `ruta` stays null, but the address, path and extra are still filled in.
    return c;
}
