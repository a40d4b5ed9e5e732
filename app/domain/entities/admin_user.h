#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The signed-in account. The member defaults are the user of an answer that carries none.
struct AdminUser {
    QString id{};
    QString name = QStringLiteral("Usuario");
    QString email{};
    // The role text exactly as the server sent it; see UserRole for the known ones.
    QString role = QStringLiteral("agent");
    std::optional<QString> avatarUrl{};
    // Business profile: "general", "medicina", "tienda", "flotas" or "venta_directa".
    QString perfil = QStringLiteral("general");
    // The business has the clinical record.
    bool historiaClinica = false;
    // The account must set up the second factor before using the panel.
    bool segundoFactorPendiente = false;
    // The business has electronic invoicing.
    bool facturacion = false;

    bool operator==(const AdminUser&) const = default;

    // These compare the texts exactly as received: "SuperAdmin" is not "superadmin".
    // Accounts without a business of their own.
    bool sinEmpresa() const;
    bool esMedico() const;
    bool canManageKnowledge() const;
    bool esConsultorio() const;
    bool esTienda() const;
    bool esFlotas() const;
    bool esVentaDirecta() const;
    bool usaProductos() const;

    QString initials() const;
};

// "?" for a blank name, the first letter of a single word, else the first letters of the
// first two words, upper-cased: "ana maría lópez" gives "AM".
QString inicialesDe(QStringView nombre);
