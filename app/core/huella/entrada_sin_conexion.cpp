/*
 * Keeps and checks the stored entries that let an account sign in without a server. Each public
 * operation normalises the e-mail and, except for plain reads, queues a private step on that
 * e-mail's chain, so that reading an entry, deriving the password and writing the failure count
 * happen as one unit. An online login writes the entry; an offline one passes it through the
 * missing, locked, stale and password checks in that order. Every step takes a witness from
 * presencia_ and consults it after a wait, before using members again. The on/off switch lives
 * apart, in the preferences.
 */
#include "core/huella/entrada_sin_conexion.h"

#include "core/huella/huella.h"
#include "core/offline/sin_conexion.h"
#include "core/utils/clock.h"

#include <QSettings>

namespace {

constexpr qint64 kVigenciaMs = 7LL * 24 * 3600 * 1000;
constexpr qint64 kAdelantoMs = 3600LL * 1000;

// Expects an e-mail that is already normalised; otherwise the same account would have several
// switches.
QString interruptor(const QString& normalizado) {
    return QStringLiteral("entrada_sin_conexion.apagada.") + normalizado;
}

// For refusals that carry neither a token nor a count. A wrong password is built separately
// because it reports the attempts left.
ResultadoDeEntrada resultado(TipoDeEntrada tipo) {
    return ResultadoDeEntrada{tipo, std::nullopt, 0};
}

}  // namespace

QString ResultadoDeEntrada::mensaje() const {
    switch (tipo) {
        case TipoDeEntrada::ok:
            return {};
        case TipoDeEntrada::noHay:
            return QStringLiteral(
                "Sin conexión solo entra una cuenta que ya entró en este aparato en los últimos "
                "7 días.");
        case TipoDeEntrada::bloqueada:
            return QStringLiteral(
                "Demasiados intentos sin conexión. Para entrar con esta cuenta, conéctate a "
                "internet.");
        case TipoDeEntrada::vencida:
            return QStringLiteral(
                "Esta cuenta lleva más de 7 días sin conectarse en este aparato. Para entrar, "
                "conéctate a internet.");
        // Leaves the switch for the wording below, which depends on the count: none left, exactly
        // one, or several.
        case TipoDeEntrada::equivocada:
            break;
    }
    if (intentosRestantes == 0) {
        return QStringLiteral(
            "Sin conexión, esa no es la contraseña con la que entraste aquí. Ya no quedan "
            "intentos: conéctate a internet para entrar.");
    }
    const QString quedan = intentosRestantes == 1
                               ? QStringLiteral("queda 1 intento")
                               : QStringLiteral("quedan %1 intentos").arg(intentosRestantes);
    return QStringLiteral(
               "Sin conexión, esa no es la contraseña con la que entraste aquí la última vez. "
               "Te ") +
           quedan + QLatin1Char('.');
}

EntradaSinConexion::EntradaSinConexion(GuardaSegura& guarda, QSettings& preferencias,
                                       const Clock& reloj, int vueltas)
    : guarda_(guarda), preferencias_(preferencias), reloj_(reloj), vueltas_(vueltas) {}

QString EntradaSinConexion::normalizar(const QString& email) {
    return email.trimmed().toLower();
}

// operator[] creates the chain on first use, and references into a std::map survive later
// insertions, so a returned chain stays valid while others are added. Pass a normalised e-mail, or
// two chains could work on the same entry.
CadenaSerial& EntradaSinConexion::cadenaDe(const QString& email) {
    return cadenas_[email];
}

// The chained steps are member coroutines (docs/hacking.md, compiler traps).
QCoro::Task<void> EntradaSinConexion::recordar(QString email, QString cuenta, QString password,
                                               QString token) {
    const QString correo = normalizar(email);
    // The lambda is a plain function that calls a member coroutine. The coroutine copies its
    // by-value parameters into its own frame, so it does not depend on the captures once it
    // suspends.
    return cadenaDe(correo).encadenar(
        [this, correo, cuenta = std::move(cuenta), password = std::move(password),
         token = std::move(token)] { return pasoRecordar(correo, cuenta, password, token); });
}

QCoro::Task<ResultadoDeEntrada> EntradaSinConexion::entrar(QString email, QString password,
                                                           UltimaConexionDe ultimaConexionDe) {
    const QString correo = normalizar(email);
    return cadenaDe(correo).encadenar(
        [this, correo, password = std::move(password), ultima = std::move(ultimaConexionDe)] {
            return pasoEntrar(correo, password, ultima);
        });
}

QCoro::Task<ResultadoDeEntrada> EntradaSinConexion::entrarSinContrasena(
    QString email, UltimaConexionDe ultimaConexionDe) {
    const QString correo = normalizar(email);
    return cadenaDe(correo).encadenar([this, correo, ultima = std::move(ultimaConexionDe)] {
        // Without a password pasoEntrar skips the derivation and leaves the failure count as it
        // is, but a missing, locked or stale entry is still refused.
        return pasoEntrar(correo, std::nullopt, ultima);
    });
}

QCoro::Task<std::optional<LlaveDeEntrada>> EntradaSinConexion::llaveDe(QString email) {
    // Goes straight to the store instead of through the chain, so it may return an entry that a
    // queued step is about to replace.
    return guarda_.leer(normalizar(email));
}

QCoro::Task<void> EntradaSinConexion::olvidar(QString email) {
    const QString correo = normalizar(email);
    return cadenaDe(correo).encadenar([this, correo] { return pasoOlvidar(correo); });
}

// After each wait the entry goes on only while it is still there (its steps use it).
QCoro::Task<void> EntradaSinConexion::olvidarUsuario(QString usuario) {
    const Presencia::Testigo vivo = presencia_.testigo();
    const QStringList correos = co_await guarda_.correos();
    for (const QString& correo : correos) {
        vivo.exigir();
        // The list may be outdated by the time an entry's turn comes, so the step reads the entry
        // again inside its chain and compares the owner before deleting.
        auto paso = cadenaDe(correo).encadenar(
            [this, correo, usuario] { return pasoOlvidarSiEs(correo, usuario); });
        co_await paso;
    }
}

bool EntradaSinConexion::apagada(const QString& email) const {
    // The status is checked first, so unreadable preferences count as not switched off.
    if (preferencias_.status() != QSettings::NoError) {
        return false;
    }
    const QVariant valor = preferencias_.value(interruptor(normalizar(email)));
    return valor.isValid() && valor.toBool();
}

void EntradaSinConexion::apagar(const QString& email, bool apagada) {
    preferencias_.setValue(interruptor(normalizar(email)), apagada);
    // Writes the change out at once and updates the status that apagada looks at.
    preferencias_.sync();
}

QCoro::Task<void> EntradaSinConexion::pasoRecordar(QString email, QString cuenta, QString password,
                                                   QString token) {
    const std::optional<QString> usuario = SinConexion::usuarioDelToken(token);
    if (!usuario) {
        co_return;
    }
    const Presencia::Testigo vivo = presencia_.testigo();
    const QByteArray sal = bytesAlAzar(kLargoDeSal);
    const QByteArray verificador = co_await huellaLenta(password, sal, vueltas_);
    // The derivation is slow and the object may have gone meanwhile; reloj_ and guarda_ are used
    // below.
    vivo.exigir();
    LlaveDeEntrada llave;
    llave.usuario = *usuario;
    llave.cuenta = cuenta;
    llave.token = token;
    llave.sal = aHex(sal);
    llave.verificador = aHex(verificador);
    // Stored with the entry because pasoEntrar derives with this number. Entries made with another
    // count remain verifiable after the default changes.
    llave.vueltas = vueltas_;
    // A fresh entry starts from zero, so an online login also lifts the lock left by repeated
    // wrong passwords.
    llave.fallos = 0;
    llave.conConexion = reloj_.ahora().toLocalTime();
    co_await guarda_.guardar(email, llave);
}

QCoro::Task<ResultadoDeEntrada> EntradaSinConexion::pasoEntrar(QString email,
                                                               std::optional<QString> password,
                                                               UltimaConexionDe ultimaConexionDe) {
    const Presencia::Testigo vivo = presencia_.testigo();
    const std::optional<LlaveDeEntrada> leida = co_await guarda_.leer(email);
    vivo.exigir();
    if (!leida) {
        co_return resultado(TipoDeEntrada::noHay);
    }
    const LlaveDeEntrada llave = *leida;
    // Comes before any derivation, so even the right password is refused once the entry is locked.
    if (llave.fallos >= kIntentos) {
        co_return resultado(TipoDeEntrada::bloqueada);
    }
    // Decided before the password is looked at, so an attempt on a stale entry does not use up one
    // of the tries.
    const bool caducada = co_await vencida(llave, ultimaConexionDe);
    vivo.exigir();
    if (caducada) {
        co_return resultado(TipoDeEntrada::vencida);
    }
    if (password) {
        const QByteArray sal = deHex(llave.sal);
        const QByteArray esperado = deHex(llave.verificador);
        const QByteArray derivado = co_await huellaLenta(*password, sal, llave.vueltas);
        vivo.exigir();
        if (!igualesSinPrisa(derivado, esperado)) {
            // With 2 failures stored, this writes 3 and reports 5 - 3 = 2 left. With 4 stored, it
            // writes 5 and reports 0, and the next attempt is answered as locked. The count is
            // written before the answer, so a failed write surfaces as an exception instead of an
            // uncounted try.
            const int fallos = llave.fallos + 1;
            co_await guarda_.guardar(email, llave.conFallos(fallos));
            co_return ResultadoDeEntrada{TipoDeEntrada::equivocada, std::nullopt,
                                         kIntentos - fallos};
        }
        // Failures have to be consecutive to lock the entry, so a correct password clears them.
        // The store is not written when there is nothing to clear.
        if (llave.fallos > 0) {
            co_await guarda_.guardar(email, llave.conFallos(0));
        }
    }
    co_return ResultadoDeEntrada{TipoDeEntrada::ok, llave.token, 0};
}

QCoro::Task<void> EntradaSinConexion::pasoOlvidar(QString email) {
    co_await guarda_.borrar(email);
}

QCoro::Task<void> EntradaSinConexion::pasoOlvidarSiEs(QString email, QString usuario) {
    const Presencia::Testigo vivo = presencia_.testigo();
    const std::optional<LlaveDeEntrada> llave = co_await guarda_.leer(email);
    vivo.exigir();
    if (llave && llave->usuario == usuario) {
        co_await guarda_.borrar(email);
    }
}

QCoro::Task<bool> EntradaSinConexion::vencida(LlaveDeEntrada llave,
                                              UltimaConexionDe ultimaConexionDe) {
    const Presencia::Testigo vivo = presencia_.testigo();
    std::optional<QDateTime> contacto;
    // The callback may be empty. A missing, invalid or failed answer falls back to the time saved
    // in the entry.
    if (ultimaConexionDe) {
        try {
            std::optional<QDateTime> leido = co_await ultimaConexionDe(llave.usuario);
            contacto = std::move(leido);
        } catch (...) {
            // The entry's own time decides.
        }
    }
    // Placed outside the try so that the catch-all cannot swallow an exception thrown here.
    vivo.exigir();
    const qint64 referencia =
        (contacto && contacto->isValid() ? *contacto : llave.conConexion).toMSecsSinceEpoch();
    const qint64 ahora = reloj_.ahoraMs();
    // Both limits are inclusive: exactly 604,800,000 ms after the reference still passes and one
    // more is stale. A clock up to 3,600,000 ms behind the reference is tolerated; further back
    // counts as stale, so setting the clock back does not extend an entry for long.
    co_return ahora > referencia + kVigenciaMs || ahora < referencia - kAdelantoMs;
}
