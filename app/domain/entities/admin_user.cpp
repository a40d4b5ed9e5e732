/*
 * Classifies an account by comparing its role and profile texts, and derives initials from a name.
 * Role tests and profile tests are independent of each other, and a text that matches nothing
 * gives false.
 */
#include "domain/entities/admin_user.h"

#include <QList>

namespace {

// The first code point of every run of non-blank characters, up to `max` of them.
QList<QString> primerasLetras(QStringView texto, qsizetype max) {
    QList<QString> letras;
    bool enPalabra = false;
    for (qsizetype i = 0; i < texto.size() && letras.size() < max; ++i) {
        const QChar c = texto.at(i);
        if (c.isSpace()) {
            enPalabra = false;
            continue;
        }
        if (!enPalabra) {
            // A character outside the basic plane takes two QChars, and both are kept because half
            // a pair is not valid text. A lone surrogate is taken by itself.
            const bool par =
                c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate();
            letras.append(texto.mid(i, par ? 2 : 1).toString());
            enPalabra = true;
        }
    }
    return letras;
}

}  // namespace

QString inicialesDe(QStringView nombre) {
    const QList<QString> letras = primerasLetras(nombre, 2);
    if (letras.isEmpty()) {
        return QStringLiteral("?");
    }
    // Upper-casing can lengthen the text: the single word "ßa" gives "SS".
    return letras.join(QString()).toUpper();
}

bool AdminUser::sinEmpresa() const {
    return role == u"superadmin" || role == u"supervisor";
}

bool AdminUser::esMedico() const {
    return role == u"medico";
}

bool AdminUser::canManageKnowledge() const {
    return role == u"owner" || role == u"admin";
}

bool AdminUser::esConsultorio() const {
    return perfil == u"medicina";
}

bool AdminUser::esTienda() const {
    return perfil == u"tienda";
}

bool AdminUser::esFlotas() const {
    return perfil == u"flotas";
}

bool AdminUser::esVentaDirecta() const {
    return perfil == u"venta_directa";
}

bool AdminUser::usaProductos() const {
    // The default profile "general" gives true here, though none of the single-profile tests above
    // accepts it.
    return perfil == u"venta_directa" || perfil == u"general" || perfil == u"tienda";
}

QString AdminUser::initials() const {
    return inicialesDe(name);
}
