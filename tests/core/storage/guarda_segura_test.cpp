/*
 * Checks a store that keeps one record per email as JSON text in secure storage: saving, reading,
 * listing and deleting. The fixture works on a keyring and also writes to it directly, which lets
 * a test plant foreign keys and malformed records that guardar() would not produce. The last test
 * swaps in a memory store that can be locked. Calls on the store go through esperar(), which hands
 * back their result or lets their exception out.
 */
#include "core/storage/guarda_segura.h"
#include "core/storage/en_hilo.h"

#include "esperar.h"
#include "llavero.h"
#include "memory_secure_storage.h"

#include <gtest/gtest.h>

namespace {

LlaveDeEntrada llaveDePrueba() {
    LlaveDeEntrada llave;
    llave.usuario = QStringLiteral("t1_u1");
    llave.cuenta = QStringLiteral("42");
    llave.token = QStringLiteral("a.b.c");
    llave.sal = QStringLiteral("00112233445566778899aabbccddeeff");
    llave.verificador = QString(64, QLatin1Char('e'));
    llave.vueltas = 120000;
    llave.fallos = 2;
    // The odd 123 milliseconds would show a loss of precision if the instant were kept in whole
    // seconds.
    llave.conConexion = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123);
    return llave;
}

class GuardaSeguraTest : public ::testing::Test {
protected:
    void SetUp() override { SALTAR_SIN_LLAVERO(); }
    void TearDown() override {
        // Names are noted when they are handed out, before anything is written, so a test that
        // stops halfway at an ASSERT still has its entries removed.
        for (const QString& clave : escritas_) {
            llavero.remove(clave);
        }
    }
    QString correo() {
        const QString email = unico(QStringLiteral("ana@ejemplo.ec"));
        escritas_ << GuardaSegura::nombre(email);
        return email;
    }
    QString otraClave() {
        const QString clave = unico(QStringLiteral("otra.cosa"));
        escritas_ << clave;
        return clave;
    }

    // Has to stay declared before guarda, which is constructed from it: members are built in this
    // order.
    SecretServiceStorage llavero;
    GuardaSegura guarda{llavero};

private:
    QStringList escritas_;
};

TEST_F(GuardaSeguraTest, KeepsOneEntryPerEmailAndListsOnlyItsOwnKeys) {
    const QString email = correo();
    const QString ajena = otraClave();
    ASSERT_TRUE(llavero.write(ajena, QStringLiteral("{}")).ok());

    esperar(guarda.guardar(email, llaveDePrueba()));
    EXPECT_EQ(esperar(guarda.leer(email)), llaveDePrueba());

    const QStringList correos = esperar(guarda.correos());
    EXPECT_TRUE(correos.contains(email));
    for (const QString& c : correos) {
        // Catches the foreign key in the list whether it appears whole or with its beginning cut
        // off as if it were a prefix.
        EXPECT_FALSE(ajena.endsWith(c)) << c.toStdString();
    }

    esperar(guarda.borrar(email));
    EXPECT_EQ(esperar(guarda.leer(email)), std::nullopt);
    EXPECT_FALSE(esperar(guarda.correos()).contains(email));
}

TEST_F(GuardaSeguraTest, AnythingButACompleteWellTypedEntryReadsAsNone) {
    const char* base =
        R"({"usuario":"t1_u1","cuenta":"42","token":"a.b.c","sal":"00","verificador":"11",)"
        R"("vueltas":120000,"fallos":0,"conConexion":1800000000000})";
    struct Caso {
        const char* nombre;
        std::string texto;
    };
    // Parses the base record afresh on each call, so a row differs from a valid record in one
    // field alone.
    auto con = [base](const std::string& clave, const Json& valor) {
        Json json = Json::parse(base);
        if (valor.is_discarded()) {
            json.erase(clave);
        } else {
            json[clave] = valor;
        }
        return json.dump();
    };
    // A discarded value serves as the signal to erase the field, since null could itself be a
    // value to store.
    const Json quitar(Json::value_t::discarded);
    // Types count as well as values: 1.0 is a whole number, but it is written out with its decimal
    // and must be refused.
    const Caso casos[] = {
        {"no es JSON", "{usuario"},
        {"una lista", "[]"},
        {"sin sal", con("sal", quitar)},
        {"token numérico", con("token", 5)},
        {"cero vueltas", con("vueltas", 0)},
        {"vueltas con decimales", con("vueltas", 1.5)},
        {"vueltas en texto", con("vueltas", "120000")},
        {"fallos en texto", con("fallos", "0")},
        {"conConexion con decimales", con("conConexion", 1.0)},
    };
    const QString email = correo();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_TRUE(
            llavero.write(GuardaSegura::nombre(email), QString::fromStdString(c.texto)).ok());
        EXPECT_EQ(esperar(guarda.leer(email)), std::nullopt);
    }

    // The account is the exception: a record without it is still read, with an empty text in its
    // place.
    ASSERT_TRUE(
        llavero.write(GuardaSegura::nombre(email), QString::fromStdString(con("cuenta", quitar)))
            .ok());
    const std::optional<LlaveDeEntrada> sinCuenta = esperar(guarda.leer(email));
    ASSERT_TRUE(sinCuenta);
    EXPECT_EQ(sinCuenta->cuenta, QString());
}

// Not about the keyring itself: a store that cannot be used.
TEST(GuardaSeguraBloqueada, ReadsAsNoEntryButRefusesToWrite) {
    MemorySecureStorage memoria;
    GuardaSegura guarda(memoria);
    // Saved while the store still works, so the empty read below comes from the lock and not from
    // a missing entry.
    esperar(guarda.guardar(QStringLiteral("a@b.ec"), llaveDePrueba()));
    memoria.setStatus(SecureStorageStatus::locked);
    EXPECT_EQ(esperar(guarda.leer(QStringLiteral("a@b.ec"))), std::nullopt);
    EXPECT_THROW(esperar(guarda.guardar(QStringLiteral("a@b.ec"), llaveDePrueba())),
                 ErrorDeAlmacenSeguro);
    // Listing throws where leer() gives no entry, so a caller can tell a locked store from one
    // without emails.
    EXPECT_THROW(esperar(guarda.correos()), ErrorDeAlmacenSeguro);
}

}  // namespace
