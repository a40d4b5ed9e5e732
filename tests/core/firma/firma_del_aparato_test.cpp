/*
 * Tests the application's side of the signing channel: FirmaDelAparato, which imports, looks up
 * and removes a signature, and FirmanteDelAparato, which signs with an alias. The ConElToken cases
 * go through the host's real channel and store to a token, and check signatures with OpenSSL. The
 * others put CanalGuionado in the host's place, so that each possible answer can be tried without
 * a token. `desenlace` turns every ending into one string that the tables can compare.
 */
#include "core/firma/firma_del_aparato.h"

#include "archivos_de_firma.h"
#include "esperar.h"
#include "in_process_messenger.h"
#include "llavero.h"
#include "method_channel.h"
#include "secure_storage/secret_service_storage.h"
#include "signing_channel.h"
#include "signing_store.h"
#include "softhsm_token.h"
#include "test_engine.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// As the host's main does: the token's configuration is named before any thread starts.
const bool kEntornoListo = (prepareSigningEnvironment(), true);

// Expected whenever the host answers without the data asked for: a null result, an empty
// signature, or an alias or chain that is missing or empty.
constexpr char kSinFirma[] = "El sistema no devolvió la firma.";

// How a task ended: "bien" (or the boolean it gave), or the failure's type and text.
template <class T>
std::string desenlace(QCoro::Task<T> tarea) {
    try {
        // Values other than a boolean are dropped, so "bien" for a signature says only that the
        // task ended without an exception. A failure of a type not listed below leaves this
        // function and fails the test.
        if constexpr (std::is_same_v<T, bool>) {
            return esperar(std::move(tarea)) ? "true" : "false";
        } else {
            esperar(std::move(tarea));
            return "bien";
        }
    } catch (const ClaveDeFirmaIncorrecta& e) {
        return std::string("ClaveDeFirmaIncorrecta: ") + e.what();
    } catch (const FirmaNoCargada& e) {
        return "FirmaNoCargada: " + e.mensaje().toStdString();
    } catch (const MetodoNoImplementado&) {
        return "MetodoNoImplementado";
    } catch (const RespuestaDeOtroTipo&) {
        return "RespuestaDeOtroTipo";
    } catch (const ErrorDelCanal& e) {
        return "ErrorDelCanal " + e.codigo.toStdString() + ": " + e.what();
    }
}

// The signature verifies with the certificate's key as RSA PKCS#1 v1.5 over SHA-256.
bool verifica(const QByteArray& certificado, const QByteArray& datos, const QByteArray& firma) {
    // d2i_X509 moves the pointer it is given, so it gets one of its own.
    const auto* cursor = reinterpret_cast<const unsigned char*>(certificado.constData());
    X509* x509 = d2i_X509(nullptr, &cursor, long(certificado.size()));
    // Borrowed from the certificate: it is not freed here and must not be used after X509_free.
    EVP_PKEY* llave = x509 ? X509_get0_pubkey(x509) : nullptr;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // EVP_DigestVerify can return a negative number on error, which would pass as true without the
    // comparison with 1. With a null key the chain of conditions stops before OpenSSL is called.
    // The padding is not set because PKCS#1 v1.5 is the default for an RSA key.
    const bool ok =
        llave && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, llave) == 1 &&
        EVP_DigestVerify(
            ctx, reinterpret_cast<const unsigned char*>(firma.constData()), size_t(firma.size()),
            reinterpret_cast<const unsigned char*>(datos.constData()), size_t(datos.size())) == 1;
    EVP_MD_CTX_free(ctx);
    X509_free(x509);
    return ok;
}

QList<QByteArray> comoLista(const std::vector<std::vector<uint8_t>>& cadena) {
    QList<QByteArray> lista;
    for (const auto& der : cadena) {
        lista.append(QByteArray(reinterpret_cast<const char*>(der.data()), qsizetype(der.size())));
    }
    return lista;
}

// The host's channel on a test engine's messenger, over a fresh token of this case's own.
class ConElToken : public ::testing::Test {
protected:
    void SetUp() override {
        SALTAR_SIN_LLAVERO();
        ASSERT_TRUE(kEntornoListo);
        // Done before the store is used, so no key from an earlier case remains. Removing a folder
        // that does not exist also returns true.
        ASSERT_TRUE(QDir(tokenPlace().folder).removeRecursively());
        ASSERT_TRUE(archivosDeFirma().listo()) << archivosDeFirma().error().toStdString();
        canal_ = openSigningChannel(mensajero(), almacen_);
    }

    // The messenger set here is shared by the whole process and belongs to this fixture. Left in
    // place, it would point to a destroyed engine, and the case that signs with no messenger would
    // no longer see "MetodoNoImplementado".
    void TearDown() override { FirmaDelAparato::usarMensajero(nullptr); }

    BinaryMessenger& mensajero() { return motor_.engine().messenger(); }

    // The order of these members matters: the store is built from the keyring, and the channel is
    // opened on the engine's messenger. Destruction runs backwards, so the channel goes before
    // both.
    SecretServiceStorage llavero_;
    std::shared_ptr<SigningStore> almacen_ = std::make_shared<SigningStore>(llavero_);
    TestEngine motor_;
    std::unique_ptr<MethodChannel> canal_;
};

TEST_F(ConElToken, ElFirmanteFirmaConLaLlaveDelTokenHastaQueSeQuita) {
    // Imported straight into the store, so this case depends on the channel only for signing.
    const ImportResult importada =
        almacen_->importPfx(archivosDeFirma().bytes("firma.p12"), kClave);
    ASSERT_TRUE(importada.error.empty()) << importada.error;
    const QString alias = QString::fromStdString(importada.alias);
    const FirmanteDelAparato firmante(alias, comoLista(importada.chain), &mensajero());
    const QByteArray datos("los atributos firmados");

    const QByteArray firma = esperar(firmante.firmar(datos));
    // The first certificate of the chain has to be the one that matches the token's key.
    EXPECT_TRUE(verifica(firmante.cadena.first(), datos, firma));

    // Without a messenger of its own the signer uses the one the application set.
    FirmaDelAparato::usarMensajero(&mensajero());
    const FirmanteDelAparato delPerfil(alias, firmante.cadena);
    EXPECT_TRUE(verifica(firmante.cadena.first(), datos, esperar(delPerfil.firmar(datos))));

    // The signer still has its alias and chain, but the key lives in the token, so the next
    // signature has to fail.
    ASSERT_EQ(almacen_->removeByAlias(importada.alias), "");
    EXPECT_EQ(desenlace(firmante.firmar(datos)),
              "FirmaNoCargada: La firma ya no esta en este equipo.");
}

// A channel whose one handler answers as the case says and keeps the calls it got.
class CanalGuionado {
public:
    using Respuesta = std::function<void(MethodResult&)>;

    explicit CanalGuionado(Respuesta responder) {
        canal_.setMethodCallHandler(
            [this, responder = std::move(responder)](const MethodCall& call, MethodResult r) {
                // Kept before answering, so a case that never answers still leaves its call on
                // record. The handler captures `this`, so the object has to stay where it was
                // built.
                llamadas.push_back(call);
                responder(r);
            });
    }

    // Declared before `canal_`, which is built on it.
    InProcessMessenger mensajero;
    std::vector<MethodCall> llamadas;

private:
    MethodChannel canal_{mensajero, QStringLiteral("velarix/firma")};
};

struct RespuestaDeFirmar {
    const char* caso;
    CanalGuionado::Respuesta respuesta;
    std::string desenlace;
};

TEST(FirmanteDelAparato, LeeCadaRespuestaDelCanal) {
    // A null answer and empty bytes both count as no signature. The host's error text is passed on
    // as it is, with a fixed sentence when there is none. A method without a handler and a value
    // of the wrong type keep failures of their own.
    const RespuestaDeFirmar casos[] = {
        {"vacia", [](MethodResult& r) { r.success(EncodableBytes{}); },
         std::string("FirmaNoCargada: ") + kSinFirma},
        {"nula", [](MethodResult& r) { r.success(); }, std::string("FirmaNoCargada: ") + kSinFirma},
        {"error del anfitrion",
         [](MethodResult& r) { r.error("firmar", "Windows no pudo firmar (0x80090016)"); },
         "FirmaNoCargada: Windows no pudo firmar (0x80090016)"},
        {"error sin mensaje", [](MethodResult& r) { r.error("firmar"); },
         "FirmaNoCargada: No se pudo firmar."},
        {"no implementado", [](MethodResult& r) { r.notImplemented(); }, "MetodoNoImplementado"},
        {"un numero", [](MethodResult& r) { r.success(EncodableValue(int32_t(7))); },
         "RespuestaDeOtroTipo"},
        {"bytes",
         [](MethodResult& r) {
             r.success(EncodableBytes{1, 2, 3});
         },
         "bien"},
    };
    for (const RespuestaDeFirmar& c : casos) {
        CanalGuionado canal(c.respuesta);
        // "cert" is no certificate: signing does not parse the chain, and the call checked below
        // carries only the alias and the data.
        const FirmanteDelAparato firmante(QStringLiteral("ab12"), {"cert"}, &canal.mensajero);
        EXPECT_EQ(desenlace(firmante.firmar("datos")), c.desenlace) << c.caso;
        ASSERT_EQ(canal.llamadas.size(), 1u) << c.caso;
        EXPECT_EQ(
            canal.llamadas[0],
            (MethodCall{"firmar", EncodableMap{{"alias", "ab12"}, {"datos", QByteArray("datos")}}}))
            << c.caso;
    }

    // No handler on the messenger at all, and no messenger.
    InProcessMessenger vacio;
    EXPECT_EQ(desenlace(FirmanteDelAparato("ab12", {"cert"}, &vacio).firmar("datos")),
              "MetodoNoImplementado");
    // Needs the process-wide messenger to be unset, which ConElToken's TearDown takes care of.
    EXPECT_EQ(desenlace(FirmanteDelAparato("ab12", {"cert"}).firmar("datos")),
              "MetodoNoImplementado");
}

TEST_F(ConElToken, ImportaCompruebaYQuitaPorElCanal) {
    const FirmaDelAparato firma(&mensajero());
    const FirmaCargada cargada =
        esperar(firma.importar(archivosDeFirma().leer("firma.p12"), kClave));
    EXPECT_EQ(cargada.alias, archivosDeFirma().huella("firma.pem"));
    // The signer's certificate comes first and its authority after it.
    EXPECT_EQ(cargada.cadena,
              comoLista({archivosDeFirma().der("firma.pem"), archivosDeFirma().der("ca.pem")}));
    EXPECT_FALSE(cargada.enHardware);
    EXPECT_TRUE(esperar(firma.existe(cargada.alias)));

    EXPECT_EQ(desenlace(firma.importar(archivosDeFirma().leer("firma.p12"), "otra clave")),
              "ClaveDeFirmaIncorrecta: La clave no es la de esta firma.");
    EXPECT_EQ(desenlace(firma.importar(archivosDeFirma().leer("notas.txt"), kClave)),
              "FirmaNoCargada: Ese archivo no es una firma electronica (.p12 o .pfx).");

    esperar(firma.quitar(cargada.alias));
    EXPECT_FALSE(esperar(firma.existe(cargada.alias)));
    // Removing a signature that is already gone is not an error.
    EXPECT_EQ(desenlace(firma.quitar(cargada.alias)), "bien");
    EXPECT_EQ(
        desenlace(FirmanteDelAparato(cargada.alias, cargada.cadena, &mensajero()).firmar("datos")),
        "FirmaNoCargada: La firma ya no esta en este equipo.");
}

TEST(FirmaDelAparato, LeeCadaRespuestaDeImportar) {
    // A sequence holding the integer 1. It is accepted as a certificate because importing checks
    // that each item is bytes, not what they contain.
    const EncodableBytes der{0x30, 0x03, 0x02, 0x01, 0x01};
    const auto respuesta = [](EncodableValue valor) {
        return [valor](MethodResult& r) {
            r.success(valor);
        };
    };
    // Two kinds of bad answer are told apart. Data that is absent or empty gives FirmaNoCargada,
    // and data of another type gives RespuestaDeOtroTipo, even when only one item of the chain is
    // wrong. The code "clave" has a fixed message, so the host's "otra cosa" is not shown; other
    // codes keep the host's text. A handler that ends without answering also becomes
    // FirmaNoCargada.
    const struct {
        const char* caso;
        CanalGuionado::Respuesta respuesta;
        std::string desenlace;
    } casos[] = {
        {"alias y cadena", respuesta(EncodableMap{{"alias", "ab"}, {"cadena", EncodableList{der}}}),
         "bien"},
        {"nula", respuesta({}), std::string("FirmaNoCargada: ") + kSinFirma},
        {"cadena vacia", respuesta(EncodableMap{{"alias", "ab"}, {"cadena", EncodableList{}}}),
         std::string("FirmaNoCargada: ") + kSinFirma},
        {"sin alias", respuesta(EncodableMap{{"cadena", EncodableList{der}}}),
         std::string("FirmaNoCargada: ") + kSinFirma},
        {"sin cadena", respuesta(EncodableMap{{"alias", "ab"}}),
         std::string("FirmaNoCargada: ") + kSinFirma},
        {"alias numero",
         respuesta(EncodableMap{{"alias", int32_t(5)}, {"cadena", EncodableList{der}}}),
         "RespuestaDeOtroTipo"},
        {"certificado texto",
         respuesta(EncodableMap{{"alias", "ab"}, {"cadena", EncodableList{der, "texto"}}}),
         "RespuestaDeOtroTipo"},
        {"cadena que no es lista", respuesta(EncodableMap{{"alias", "ab"}, {"cadena", der}}),
         "RespuestaDeOtroTipo"},
        {"texto en vez de mapa", respuesta("ab"), "RespuestaDeOtroTipo"},
        {"clave", [](MethodResult& r) { r.error("clave", "otra cosa"); },
         "ClaveDeFirmaIncorrecta: La clave no es la de esta firma."},
        {"error del anfitrion",
         [](MethodResult& r) { r.error("importar", "La firma no trae la llave privada."); },
         "FirmaNoCargada: La firma no trae la llave privada."},
        {"error sin mensaje", [](MethodResult& r) { r.error("importar"); },
         "FirmaNoCargada: No se pudo cargar la firma."},
        {"sin respuesta", [](MethodResult&) {}, "FirmaNoCargada: El canal no respondió."},
        {"no implementado", [](MethodResult& r) { r.notImplemented(); }, "MetodoNoImplementado"},
    };
    for (const auto& c : casos) {
        CanalGuionado canal(c.respuesta);
        EXPECT_EQ(desenlace(FirmaDelAparato(&canal.mensajero).importar("p12", "secreta")),
                  c.desenlace)
            << c.caso;
        ASSERT_EQ(canal.llamadas.size(), 1u) << c.caso;
        EXPECT_EQ(canal.llamadas[0],
                  (MethodCall{"importar",
                              EncodableMap{{"p12", QByteArray("p12")}, {"clave", "secreta"}}}))
            << c.caso;
    }

    // "enHardware" counts only when it is exactly true.
    for (const auto& [valor, enHardware] :
         {std::pair{EncodableValue(true), true}, {EncodableValue(int32_t(1)), false}}) {
        // The number 1 reads as false here rather than as a wrong type, unlike a bad alias or
        // chain. The repeated certificate also shows that duplicates are kept.
        CanalGuionado canal(respuesta(EncodableMap{
            {"alias", "ab"}, {"cadena", EncodableList{der, der}}, {"enHardware", valor}}));
        const FirmaCargada cargada =
            esperar(FirmaDelAparato(&canal.mensajero).importar("p12", "secreta"));
        EXPECT_EQ(cargada.enHardware, enHardware);
        EXPECT_EQ(cargada.alias, "ab");
        EXPECT_EQ(cargada.cadena, (QList<QByteArray>{toQByteArray(der), toQByteArray(der)}));
    }
}

TEST(FirmaDelAparato, ExisteYQuitarDejanPasarLosErroresDelCanal) {
    // `existe` takes a null answer as false but refuses a number, while `quitar` ignores whatever
    // value comes back. Host errors reach the caller as ErrorDelCanal with their code, not turned
    // into FirmaNoCargada as in importing and signing.
    const struct {
        const char* caso;
        CanalGuionado::Respuesta respuesta;
        std::string existe;
        std::string quitar;
    } casos[] = {
        {"verdadero", [](MethodResult& r) { r.success(true); }, "true", "bien"},
        {"nula", [](MethodResult& r) { r.success(); }, "false", "bien"},
        {"un numero", [](MethodResult& r) { r.success(int32_t(1)); }, "RespuestaDeOtroTipo",
         "bien"},
        {"error",
         [](MethodResult& r) {
             r.error("quitar", "No se pudo quitar el certificado (0x00000005)");
         },
         "ErrorDelCanal quitar: No se pudo quitar el certificado (0x00000005)",
         "ErrorDelCanal quitar: No se pudo quitar el certificado (0x00000005)"},
        {"no implementado", [](MethodResult& r) { r.notImplemented(); }, "MetodoNoImplementado",
         "MetodoNoImplementado"},
    };
    for (const auto& c : casos) {
        CanalGuionado canal(c.respuesta);
        const FirmaDelAparato firma(&canal.mensajero);
        EXPECT_EQ(desenlace(firma.existe("ab")), c.existe) << c.caso;
        EXPECT_EQ(desenlace(firma.quitar("ab")), c.quitar) << c.caso;
        ASSERT_FALSE(canal.llamadas.empty()) << c.caso;
        EXPECT_EQ(canal.llamadas.back(), (MethodCall{"quitar", EncodableMap{{"alias", "ab"}}}));
        EXPECT_EQ(canal.llamadas.front(), (MethodCall{"existe", EncodableMap{{"alias", "ab"}}}));
    }
}

}  // namespace
