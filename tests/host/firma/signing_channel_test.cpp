/*
 * Drives the signing channel as its client does and checks the answers against the token, OpenSSL
 * and the keyring. Each case of the fixture begins with the token's folder removed, sends its
 * calls over an in-process messenger and runs the event loop until the answer arrives. The cases
 * go from importing and signing to removal, bad files, bad arguments and keyrings that give no
 * PINs; for these last ones a store is called directly, over a keyring kept in memory. One case
 * runs a separate program twice, so that the key has to outlive the process that imported it. The
 * closing test covers the text helpers and needs no token.
 */
#include "signing_channel.h"
#include "archivos_de_firma.h"
#include "in_process_messenger.h"
#include "llavero.h"
#include "memory_secure_storage.h"
#include "method_channel.h"
#include "printers.h"
#include "secure_storage/secret_service_storage.h"
#include "signing_store.h"
#include "signing_text.h"
#include "softhsm_token.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// As the host's main does: the module's configuration is named before any thread starts.
const bool kEntornoListo = (prepareSigningEnvironment(), true);

using R = MethodResponse;

constexpr char kSeFue[] = "La firma ya no esta en este equipo.";
// Only the start of the message: the cases add the code in eight digits and the closing
// parenthesis, as in "00000005)".
constexpr char kSinAlmacen[] = "No se pudo abrir el almacen de certificados (0x";

EncodableBytes comoBytes(const std::vector<uint8_t>& bytes) {
    return EncodableBytes(bytes);
}

const EncodableBytes kDatos = {'h', 'o', 'l', 'a', ' ', 'f', 'i', 'r', 'm', 'a'};

// The signature verifies with the certificate's key as RSA PKCS#1 v1.5 over SHA-256.
bool verifica(const std::vector<uint8_t>& certificado, const EncodableBytes& datos,
              const EncodableBytes& firma) {
    // d2i_X509 moves the pointer it is given past what it read, so it gets a copy and not the
    // vector's own pointer.
    const unsigned char* cursor = certificado.data();
    X509* x509 = d2i_X509(nullptr, &cursor, static_cast<long>(certificado.size()));
    // The key is borrowed from the certificate: it is not freed here, and the certificate must
    // live until the check is done.
    EVP_PKEY* llave = x509 ? X509_get0_pubkey(x509) : nullptr;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // A certificate that does not parse leaves the key null and the result false. The calls are
    // compared with 1 because OpenSSL reports failure with zero or with negative values. No
    // padding is set, so an RSA key uses the default, PKCS#1 v1.5.
    const bool ok =
        llave && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, llave) == 1 &&
        EVP_DigestVerify(ctx, firma.data(), firma.size(), datos.data(), datos.size()) == 1;
    // Both free functions accept null, so the failing paths need no branch of their own.
    EVP_MD_CTX_free(ctx);
    X509_free(x509);
    return ok;
}

class CanalDeFirmaTest : public ::testing::Test {
protected:
    void SetUp() override {
        SALTAR_SIN_LLAVERO();
        ASSERT_TRUE(kEntornoListo);
        // A token of its own for each case (the cases run one at a time).
        ASSERT_TRUE(QDir(tokenPlace().folder).removeRecursively());
        ASSERT_TRUE(archivosDeFirma().listo()) << archivosDeFirma().error().toStdString();
        // The channel's store works with the fixture's own keyring, so abrirToken and the PIN
        // checks below look at the same secrets as the channel.
        canal_ = openSigningChannel(messenger_, std::make_shared<SigningStore>(llavero_));
    }

    // Sends one call and turns the event loop until the callback has stored the answer, for at
    // most 60 seconds. Without an answer it records a failure and returns an error whose code is
    // "sin respuesta", so the caller still has a value to compare and print.
    R llamar(const std::string& metodo, const EncodableValue& argumentos) {
        std::optional<R> respuesta;
        cliente_.invokeMethod(metodo, argumentos, [&](const R& r) { respuesta = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return respuesta.has_value(); }, 60000));
        return respuesta.value_or(R{R::Error{"sin respuesta", {}, {}}});
    }

    R importar(const QString& archivo, const std::string& clave = kClave) {
        return llamar("importar", EncodableMap{{"p12", comoBytes(archivosDeFirma().bytes(archivo))},
                                               {"clave", clave}});
    }

    // The alias of a file that must import.
    std::string aliasDe(const QString& archivo, const std::string& clave = kClave) {
        const R r = importar(archivo, clave);
        const EncodableValue* valor = r.result();
        const auto* mapa = valor ? valor->as<EncodableMap>() : nullptr;
        const EncodableValue* alias = mapa ? mapa->find("alias") : nullptr;
        // Each step above passes a null on instead of following it, so a failed import is recorded
        // here with the whole answer printed, and the caller gets an empty alias rather than a
        // crash.
        EXPECT_TRUE(alias && alias->is<std::string>()) << ::testing::PrintToString(r);
        return alias && alias->is<std::string>() ? *alias->as<std::string>() : std::string();
    }

    R firmar(const std::string& alias, const EncodableBytes& datos = kDatos) {
        return llamar("firmar", EncodableMap{{"alias", alias}, {"datos", datos}});
    }

    R existe(const std::string& alias) { return llamar("existe", EncodableMap{{"alias", alias}}); }

    // The token's objects of one kind under the alias.
    std::vector<CK_OBJECT_HANDLE> objetos(const TokenSession& token, const std::string& alias,
                                          CK_OBJECT_CLASS clase) {
        const auto id = thumbprintBytes(alias);
        EXPECT_TRUE(id.has_value());
        // The key and its certificate carry the same CKA_ID: the 20 bytes that the alias writes as
        // 40 hexadecimal digits. The class tells them apart.
        return token.find({attributeOf(CKA_CLASS, clase), attributeOf(CKA_ID, id->data(), 20)});
    }

    // Opens the token past the channel, with the PINs of the same keyring. The mode asks for a
    // token that is already there; where there is none, the status is absent, which a case below
    // relies on.
    TokenSession::Opened abrirToken() {
        return SigningStore(llavero_).openToken(TokenSession::Mode::existing);
    }

    SecretServiceStorage llavero_;
    InProcessMessenger messenger_;
    std::unique_ptr<MethodChannel> canal_;
    // Built from messenger_, so it has to be declared after it.
    MethodChannel cliente_{messenger_, QString::fromLatin1(kSigningChannel)};
};

EncodableValue bool_(bool valor) {
    return EncodableValue(valor);
}

TEST_F(CanalDeFirmaTest, ImportaLaFirmaQueLaEntidadListaPrimeroComoObjetosDelToken) {
    const R r = importar("entidad-primero.p12");
    const EncodableValue* valor = r.result();
    ASSERT_TRUE(valor && valor->is<EncodableMap>()) << ::testing::PrintToString(r);
    const EncodableMap& mapa = *valor->as<EncodableMap>();
    const std::string alias = archivosDeFirma().huella("firma.pem").toStdString();
    // A SHA-1 thumbprint has 20 bytes, hence 40 hexadecimal digits. This stops the case if openssl
    // gave no thumbprint to compare with.
    ASSERT_EQ(alias.size(), 40u);
    // The chain must come back with the signer first and the CA second, although the file lists
    // them the other way round. An import that took the first certificate for the signer's would
    // fail here on both the alias and the chain. The extra parentheses keep the commas inside the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(mapa, (EncodableMap{
                        {"alias", alias},
                        {"cadena", EncodableList{comoBytes(archivosDeFirma().der("firma.pem")),
                                                 comoBytes(archivosDeFirma().der("ca.pem"))}}}));

    const TokenSession::Opened token = abrirToken();
    ASSERT_TRUE(token.session) << token.code;
    const auto llaves = objetos(*token.session, alias, CKO_PRIVATE_KEY);
    const auto certificados = objetos(*token.session, alias, CKO_CERTIFICATE);
    // These stop the case on any other count, since the table below takes the first element of
    // both lists.
    ASSERT_EQ(llaves.size(), 1u);
    ASSERT_EQ(certificados.size(), 1u);

    // A CK_BBOOL is a single byte, so a vector of one element can be compared with the raw value
    // of the attribute.
    const std::vector<uint8_t> si{CK_TRUE};
    const std::vector<uint8_t> no{CK_FALSE};
    // The label is compared without the terminating zero of the C string.
    const std::vector<uint8_t> etiqueta(kObjectLabel, kObjectLabel + std::strlen(kObjectLabel));
    const struct {
        CK_OBJECT_HANDLE objeto;
        CK_ATTRIBUTE_TYPE tipo;
        std::vector<uint8_t> esperado;
    } kAtributos[] = {
        {llaves[0], CKA_PRIVATE, si},
        {llaves[0], CKA_SENSITIVE, si},
        {llaves[0], CKA_EXTRACTABLE, no},
        {llaves[0], CKA_SIGN, si},
        {llaves[0], CKA_DECRYPT, no},
        {llaves[0], CKA_UNWRAP, no},
        {llaves[0], CKA_LABEL, etiqueta},
        {certificados[0], CKA_LABEL, etiqueta},
        {certificados[0], CKA_VALUE, archivosDeFirma().der("firma.pem")},
    };
    // Expectations, not assertions, so one wrong attribute does not hide the others; the message
    // gives the attribute's number.
    for (const auto& a : kAtributos) {
        std::vector<uint8_t> leido;
        EXPECT_EQ(token.session->attribute(a.objeto, a.tipo, leido), CKR_OK) << a.tipo;
        EXPECT_EQ(leido, a.esperado) << "atributo 0x" << std::hex << a.tipo;
    }
    // The flags above are only what the token declares. Asking for the private exponent shows that
    // it acts on them: the read is refused and no key material comes out.
    std::vector<uint8_t> exponente;
    EXPECT_EQ(token.session->attribute(llaves[0], CKA_PRIVATE_EXPONENT, exponente),
              CKR_ATTRIBUTE_SENSITIVE);

    // The mask keeps the permission bits and drops the file type. 0700 means that only the owner
    // can list, enter or change either folder.
    for (const QString& carpeta : {tokenPlace().folder, tokenPlace().tokens}) {
        struct stat estado {};
        ASSERT_EQ(stat(QFile::encodeName(carpeta).constData(), &estado), 0);
        EXPECT_EQ(estado.st_mode & 0777, 0700u) << carpeta.toStdString();
    }
}

// A file that must import with this password, and the PEM file of the certificate that its alias
// and the first link of its chain must match.
struct ArchivoBueno {
    const char* archivo;
    const char* clave;
    const char* certificado;
};

// googletest finds this overload through the parameter's type and uses it to name the case in its
// output; otherwise it would print the struct as raw bytes.
void PrintTo(const ArchivoBueno& c, std::ostream* os) {
    *os << c.archivo;
}

// Taking the base fixture along gives every parameter a fresh SetUp, and with it an empty token.
class ArchivosQueSeImportan : public CanalDeFirmaTest,
                              public ::testing::WithParamInterface<ArchivoBueno> {};

TEST_P(ArchivosQueSeImportan, DanElAliasDeLaHuellaYLaCadenaDelFirmante) {
    const ArchivoBueno& c = GetParam();
    const R r = importar(QString::fromLatin1(c.archivo), c.clave);
    const EncodableValue* valor = r.result();
    ASSERT_TRUE(valor && valor->is<EncodableMap>()) << ::testing::PrintToString(r);
    const EncodableMap& mapa = *valor->as<EncodableMap>();
    const std::string alias =
        archivosDeFirma().huella(QString::fromLatin1(c.certificado)).toStdString();
    EXPECT_EQ(*mapa.find("alias"), EncodableValue(alias));
    const auto* cadena = mapa.find("cadena")->as<EncodableList>();
    ASSERT_TRUE(cadena && !cadena->empty());
    // The first link is the certificate that belongs to the key; the alias checked above is the
    // thumbprint of this same certificate.
    EXPECT_EQ(cadena->front(),
              EncodableValue(comoBytes(archivosDeFirma().der(QString::fromLatin1(c.certificado)))));
    // Asked in a separate call, so it tests what stayed on the token and not just what the import
    // answered.
    EXPECT_EQ(existe(alias), R{R::Success{bool_(true)}});
}

// The first three rows lead to the same certificate and so to the same alias. The EC file imports
// as well; its key is refused only when it is asked to sign, as a later case shows.
INSTANTIATE_TEST_SUITE_P(Firma, ArchivosQueSeImportan,
                         ::testing::Values(ArchivoBueno{"firma.p12", kClave, "firma.pem"},
                                           ArchivoBueno{"antigua.p12", kClave, "firma.pem"},
                                           ArchivoBueno{"sin-clave.p12", "", "firma.pem"},
                                           ArchivoBueno{"ec.p12", kClave, "ec.pem"}),
                         [](const auto& info) {
                             // Test names admit only letters, digits and underscores, so the
                             // extension and the hyphens go: "sin-clave.p12" becomes "sinclave".
                             QString nombre =
                                 QString::fromLatin1(info.param.archivo).section('.', 0, 0);
                             return nombre.remove('-').toStdString();
                         });

// Has a name of its own because firma.p12 appears in two rows with different passwords, and the
// names of the cases must be unique.
struct ArchivoMalo {
    const char* nombre;
    const char* archivo;
    const char* clave;
    R esperado;
};

void PrintTo(const ArchivoMalo& c, std::ostream* os) {
    *os << c.nombre;
}

class ArchivosQueNoSeImportan : public CanalDeFirmaTest,
                                public ::testing::WithParamInterface<ArchivoMalo> {};

TEST_P(ArchivosQueNoSeImportan, DicenPorQue) {
    const ArchivoMalo& c = GetParam();
    // The whole answer is compared, so the code, the message and the details must all match.
    EXPECT_EQ(importar(QString::fromLatin1(c.archivo), c.clave), c.esperado);
    // Nothing of the file reached the token.
    EXPECT_EQ(existe(archivosDeFirma().huella("firma.pem").toStdString()),
              R{R::Success{bool_(false)}});
}

// The same answer serves a wrong password, an empty one for a file that has a password, and a
// password for a file that has none.
const R kClaveMala{R::Error{"clave", "La clave no es la de esta firma.", {}}};

// Password errors have the code "clave", while files that cannot be used have "importar". The last
// two rows keep apart a file that is not PKCS#12 at all and one that opens but brings no private
// key.
INSTANTIATE_TEST_SUITE_P(
    Firma, ArchivosQueNoSeImportan,
    ::testing::Values(
        ArchivoMalo{"clave_mala", "firma.p12", "otra clave", kClaveMala},
        ArchivoMalo{"clave_vacia_mala", "firma.p12", "", kClaveMala},
        ArchivoMalo{"clave_de_mas", "sin-clave.p12", "algo", kClaveMala},
        ArchivoMalo{
            "texto", "notas.txt", kClave,
            R{R::Error{"importar", "Ese archivo no es una firma electronica (.p12 o .pfx).", {}}}},
        ArchivoMalo{"sin_llave", "sin-llave.p12", kClave,
                    R{R::Error{"importar", "La firma no trae la llave privada.", {}}}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(CanalDeFirmaTest, ElMismoArchivoDosVecesDejaUnaLlaveYUnCertificado) {
    const std::string alias = aliasDe("firma.p12");
    // A different file with the same certificate, so the second import meets the objects that the
    // first one left under the same alias.
    EXPECT_EQ(aliasDe("antigua.p12"), alias);

    const TokenSession::Opened token = abrirToken();
    ASSERT_TRUE(token.session) << token.code;
    EXPECT_EQ(objetos(*token.session, alias, CKO_PRIVATE_KEY).size(), 1u);
    EXPECT_EQ(objetos(*token.session, alias, CKO_CERTIFICATE).size(), 1u);
    const CK_BBOOL si = CK_TRUE;
    // This search gives no class and no id, so it would also find a leftover under another alias.
    // Two objects are the one key and the one certificate counted above.
    EXPECT_EQ(token.session->find({attributeOf(CKA_TOKEN, si)}).size(), 2u);
}

TEST_F(CanalDeFirmaTest, FirmaConLaLlaveDelTokenYElAliasEnCualquierCaja) {
    const std::string alias = aliasDe("firma.p12");
    const std::vector<uint8_t> certificado = archivosDeFirma().der("firma.pem");

    const R r = firmar(alias);
    const EncodableValue* valor = r.result();
    ASSERT_TRUE(valor && valor->is<EncodableBytes>()) << ::testing::PrintToString(r);
    const EncodableBytes& firma = *valor->as<EncodableBytes>();
    // An RSA signature is as long as the modulus: 256 bytes for a key of 2048 bits.
    EXPECT_EQ(firma.size(), 256u);
    EXPECT_TRUE(verifica(certificado, kDatos, firma));
    // The counterpart of the check above: the signature must not match other data, which also
    // shows that verifica can say no.
    EXPECT_FALSE(verifica(certificado, EncodableBytes{'o', 't', 'r', 'o'}, firma));

    const std::string mayusculas = QString::fromStdString(alias).toUpper().toStdString();
    // PKCS#1 v1.5 padding has no random part, so the same key and data give the same bytes. An
    // equal answer therefore means that the alias in capitals reached the same key.
    EXPECT_EQ(firmar(mayusculas), r);

    const R seFue{R::Error{"firmar", kSeFue, {}}};
    // Aliases of 39 and 41 characters cannot be thumbprints, and forty zeros have the right form
    // but name no key here. All three get the answer of a signature that is gone, not an argument
    // error.
    EXPECT_EQ(firmar(alias.substr(0, 39)), seFue);
    EXPECT_EQ(firmar(alias + "0"), seFue);
    EXPECT_EQ(firmar(std::string(40, '0')), seFue);
}

// The import goes through, so the refusal has to come from signing. Its message differs from that
// of a missing signature and carries a code.
TEST_F(CanalDeFirmaTest, UnaLlaveQueNoEsRsaNoFirma) {
    const std::string alias = aliasDe("ec.p12");
    const R r = firmar(alias);
    const auto* error = r.error();
    ASSERT_TRUE(error) << ::testing::PrintToString(r);
    EXPECT_EQ(error->code, "firmar");
    EXPECT_EQ(error->message, "No se pudo usar la llave de la firma (0x00000063)");
}

TEST_F(CanalDeFirmaTest, ExisteSoloConCertificadoYLlaveYQuitarLosBorra) {
    const std::string alias = aliasDe("firma.p12");
    // Success without a value, which is not the same answer as a success that carries false.
    const R vacio{R::Success{}};
    EXPECT_EQ(existe(alias), R{R::Success{bool_(true)}});
    EXPECT_EQ(llamar("quitar", EncodableMap{{"alias", alias}}), vacio);
    EXPECT_EQ(existe(alias), R{R::Success{bool_(false)}});
    EXPECT_EQ(firmar(alias), (R{R::Error{"firmar", kSeFue, {}}}));
    // Removal can be repeated: an alias already removed, or one that was never imported, also ends
    // in success.
    EXPECT_EQ(llamar("quitar", EncodableMap{{"alias", alias}}), vacio);
    EXPECT_EQ(llamar("quitar", EncodableMap{{"alias", std::string(40, 'a')}}), vacio);

    // Only the certificate left: the signature is not there any more.
    ASSERT_EQ(aliasDe("firma.p12"), alias);
    {
        // The block ends the life of this session before the channel is asked again.
        const TokenSession::Opened token = abrirToken();
        ASSERT_TRUE(token.session) << token.code;
        const auto llaves = objetos(*token.session, alias, CKO_PRIVATE_KEY);
        ASSERT_EQ(llaves.size(), 1u);
        // Destroys the key alone, past the channel, to reach a state that quitar does not leave
        // behind.
        ASSERT_EQ(token.session->destroy(llaves[0]), CKR_OK);
    }
    EXPECT_EQ(existe(alias), R{R::Success{bool_(false)}});
}

// A call and the exact answer it must get. The arguments are a free value, not a map, so that the
// rows can also send a list or a null.
struct Llamada {
    const char* nombre;
    std::string metodo;
    EncodableValue argumentos;
    R esperado;
};

void PrintTo(const Llamada& c, std::ostream* os) {
    *os << c.nombre;
}

class ArgumentosDelCanal : public CanalDeFirmaTest,
                           public ::testing::WithParamInterface<Llamada> {};

TEST_P(ArgumentosDelCanal, SeRevisanAntesDeTocarElToken) {
    EXPECT_EQ(llamar(GetParam().metodo, GetParam().argumentos), GetParam().esperado);
}

// Answers both arguments that are not a map and a firmar call whose "datos" is missing or is not
// bytes.
const R kFaltanDatos{R::Error{"argumentos", "Faltan los datos.", {}}};
const R kFaltaArchivo{R::Error{"argumentos", "Faltan el archivo o la clave.", {}}};
const R kFaltaAlias{R::Error{"argumentos", "Falta el alias.", {}}};
const EncodableBytes kAlgo = {1, 2, 3};

// Together the rows fix the order of the checks. Arguments that are not a map are refused first,
// even for an unknown method; then the alias is required, so "otro" without one gets kFaltaAlias
// and only with one NotImplemented. importar asks for its file and password instead. Values of
// another type count as missing: a number is not turned into text. A malformed alias is no
// argument error: existe answers false and quitar succeeds.
INSTANTIATE_TEST_SUITE_P(
    Firma, ArgumentosDelCanal,
    ::testing::Values(
        Llamada{"lista", "importar", EncodableList{kAlgo, "clave"}, kFaltanDatos},
        Llamada{"nulo", "firmar", EncodableValue(), kFaltanDatos},
        Llamada{"nulo_en_otro", "otro", EncodableValue(), kFaltanDatos},
        Llamada{"sin_clave", "importar", EncodableMap{{"p12", kAlgo}}, kFaltaArchivo},
        Llamada{"p12_texto", "importar", EncodableMap{{"p12", "abc"}, {"clave", "x"}},
                kFaltaArchivo},
        Llamada{"clave_numero", "importar", EncodableMap{{"p12", kAlgo}, {"clave", int32_t{5}}},
                kFaltaArchivo},
        Llamada{"firmar_sin_alias", "firmar", EncodableMap{{"datos", kAlgo}}, kFaltaAlias},
        Llamada{"alias_numero", "existe", EncodableMap{{"alias", int64_t{7}}}, kFaltaAlias},
        Llamada{"otro_sin_alias", "otro", EncodableMap{}, kFaltaAlias},
        Llamada{"otro_con_alias", "otro", EncodableMap{{"alias", "ab"}}, R{R::NotImplemented{}}},
        Llamada{"sin_datos", "firmar", EncodableMap{{"alias", "ab"}}, kFaltanDatos},
        Llamada{"datos_texto", "firmar", EncodableMap{{"alias", "ab"}, {"datos", "hola"}},
                kFaltanDatos},
        Llamada{"existe_alias_raro", "existe", EncodableMap{{"alias", "no es un alias"}},
                R{R::Success{EncodableValue(false)}}},
        Llamada{"quitar_alias_raro", "quitar", EncodableMap{{"alias", "zz"}}, R{R::Success{}}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A way for the keyring to fail, and the code that the store must then report.
struct LlaveroMalo {
    const char* nombre;
    SecureStorageStatus estado;
    std::string codigo;  // the code after the message
};

void PrintTo(const LlaveroMalo& c, std::ostream* os) {
    *os << c.nombre;
}

class SinLosPinesDelLlavero : public CanalDeFirmaTest,
                              public ::testing::WithParamInterface<LlaveroMalo> {};

// A keyring that does not give the PINs is an error, and never makes the token anew.
TEST_P(SinLosPinesDelLlavero, NoSeAbreElTokenNiSeReemplaza) {
    // Made with the working keyring, so there is a token with a key in place that the failing
    // store could damage.
    const std::string alias = aliasDe("firma.p12");
    MemorySecureStorage otro;
    otro.setStatus(GetParam().estado);
    // A second store on the same token, over a keyring in memory where no PIN has been saved.
    const SigningStore sinPines(otro);
    const std::string error = std::string(kSinAlmacen) + GetParam().codigo + ")";

    // Uses a file that has not been imported yet, so the last check can tell that nothing of it
    // got in.
    EXPECT_EQ(sinPines.importPfx(archivosDeFirma().bytes("ec.p12"), kClave).error, error);
    EXPECT_EQ(sinPines.signWithAlias(alias, kDatos).error, error);
    EXPECT_EQ(sinPines.removeByAlias(alias), error);
    // This call returns only a bool, so a keyring that fails looks the same as a key that is not
    // there.
    EXPECT_FALSE(sinPines.aliasHasKey(alias));

    // The token and its key are as they were.
    EXPECT_EQ(existe(alias), R{R::Success{bool_(true)}});
    // A real signature shows more than existe does: the old PINs still open the token and the key
    // is still the one of the certificate.
    const R r = firmar(alias);
    ASSERT_TRUE(r.result()) << ::testing::PrintToString(r);
    EXPECT_TRUE(
        verifica(archivosDeFirma().der("firma.pem"), kDatos, *r.result()->as<EncodableBytes>()));
    EXPECT_EQ(existe(archivosDeFirma().huella("ec.pem").toStdString()),
              R{R::Success{bool_(false)}});
}

// A locked and an absent keyring give the same code. In the last row the keyring answers well but
// holds no PINs, which has a code of its own and must not be taken for a first use while a token
// exists.
INSTANTIATE_TEST_SUITE_P(
    Firma, SinLosPinesDelLlavero,
    ::testing::Values(LlaveroMalo{"cerrado", SecureStorageStatus::locked, "00000005"},
                      LlaveroMalo{"ausente", SecureStorageStatus::unavailable, "00000005"},
                      LlaveroMalo{"sin_pin", SecureStorageStatus::ok, "00000102"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// The counterpart of the cases above, with no token beforehand: the failed import must not leave a
// new one behind. The check goes through the fixture's keyring, so the locked one cannot be what
// hides a token.
TEST_F(CanalDeFirmaTest, UnLlaveroCerradoNoDejaUnTokenNuevo) {
    MemorySecureStorage cerrado;
    cerrado.setStatus(SecureStorageStatus::locked);
    const ImportResult r =
        SigningStore(cerrado).importPfx(archivosDeFirma().bytes("firma.p12"), kClave);
    EXPECT_EQ(r.error, std::string(kSinAlmacen) + "00000005)");
    EXPECT_EQ(abrirToken().status, TokenSession::Status::absent);
}

// The output of a process, both streams.
struct Salida {
    // Stays at -1 when the program does not start, does not end in time or crashes; its own exit
    // codes are 0, 1 and 2.
    int codigo = -1;
    QByteArray texto;
    QByteArray error;
};

// Runs the helper program, whose path comes from the PROCESO_DE_FIRMA macro, and waits up to 60
// seconds. The output is read after a failure too, so that the case can print it.
Salida correr(const QStringList& argumentos) {
    QProcess proceso;
    proceso.start(QStringLiteral(PROCESO_DE_FIRMA), argumentos);
    Salida salida;
    if (proceso.waitForFinished(60000) && proceso.exitStatus() == QProcess::NormalExit) {
        salida.codigo = proceso.exitCode();
    }
    salida.texto = proceso.readAllStandardOutput();
    salida.error = proceso.readAllStandardError();
    return salida;
}

// The import and the signature happen in two processes that share no memory, so the second one
// depends on what the first left in the token and the keyring.
TEST_F(CanalDeFirmaTest, UnProcesoImportaOtroFirmaYLosPinesNoQuedanEnArchivos) {
    const Salida importado =
        correr({QStringLiteral("importar"), archivosDeFirma().ruta("firma.p12"),
                QString::fromUtf8(kClave)});
    ASSERT_EQ(importado.codigo, 0) << importado.error.toStdString();
    // The program ends its line with a line break, which has to go before the alias is compared or
    // passed on.
    const QString alias = QString::fromLatin1(importado.texto).trimmed();
    EXPECT_EQ(alias, archivosDeFirma().huella("firma.pem"));

    QFile datos(archivosDeFirma().ruta("datos.bin"));
    ASSERT_TRUE(datos.open(QIODevice::WriteOnly));
    datos.write(toQByteArray(kDatos));
    // Closing writes out the buffer; the other process could otherwise read an incomplete file.
    datos.close();
    const Salida firmado = correr({QStringLiteral("firmar"), alias, datos.fileName()});
    ASSERT_EQ(firmado.codigo, 0) << firmado.error.toStdString();
    const QByteArray firma = QByteArray::fromHex(firmado.texto.trimmed());
    EXPECT_TRUE(verifica(archivosDeFirma().der("firma.pem"), kDatos, toEncodableBytes(firma)));

    // The PINs: random, only in the keyring.
    QList<QByteArray> pines;
    for (const char* clave : {kSoPinKey, kUserPinKey}) {
        // Read through the test's own connection to the keyring, under the names that the store
        // uses, after both processes have ended.
        const auto leido = llavero_.read(QString::fromLatin1(clave));
        ASSERT_TRUE(leido.ok() && leido.value) << clave;
        EXPECT_EQ(leido.value->size(), 48) << clave;
        pines.append(leido.value->toUtf8());
    }
    EXPECT_NE(pines[0], pines[1]);
    QStringList raices = {QDir::homePath(), qEnvironmentVariable("XDG_DATA_HOME"),
                          qEnvironmentVariable("XDG_CONFIG_HOME"), archivosDeFirma().ruta(".")};
    int vistos = 0;
    for (const QString& raiz : raices) {
        // Hidden entries are included because programs often keep their data in folders that start
        // with a dot. Symbolic links are left out.
        QDirIterator it(raiz, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile archivo(it.next());
            if (!archivo.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray contenido = archivo.readAll();
            // Files that cannot be opened are skipped, so this counts those under the token's
            // folder that were really read. A file reached from two roots counts twice, which does
            // no harm, as only zero matters.
            vistos += archivo.fileName().startsWith(tokenPlace().tokens) ? 1 : 0;
            for (const QByteArray& pin : pines) {
                EXPECT_FALSE(contenido.contains(pin)) << archivo.fileName().toStdString();
            }
        }
    }
    // Without this the search would also pass if it had read nothing of the token.
    EXPECT_GT(vistos, 0) << "no se revisaron los archivos del token";
    // The PINs must not show in what either process printed, on its normal output or on its error
    // output.
    for (const Salida* s : {&importado, &firmado}) {
        for (const QByteArray& pin : pines) {
            EXPECT_FALSE(s->texto.contains(pin) || s->error.contains(pin));
        }
    }
}

TEST(TextosDeFirma, CodigosYAlias) {
    EXPECT_EQ(formatSigningError("No se pudo guardar la firma", 0x150),
              "No se pudo guardar la firma (0x00000150)");
    // Only the low 32 bits are shown: 0x1234567890abcdef becomes 90ABCDEF, always in eight digits.
    EXPECT_EQ(formatSigningError("x", 0x1234567890abcdefUL), "x (0x90ABCDEF)");
    // The 120 letters and the 13 characters of " (0x00000001)" would make 133; the text is held to
    // 95 in all.
    EXPECT_EQ(formatSigningError(std::string(120, 'a'), 1).size(), 95u);

    // Valid means exactly 40 hexadecimal digits in either case: the first two rows have 8 + 32.
    // The rows ending in "g" and " a" also have 40 characters, so they fail for the character and
    // not for the length.
    const struct {
        std::string alias;
        bool valido;
    } kAlias[] = {
        {"00ff10aa" + std::string(32, '9'), true},
        {"00FF10AA" + std::string(32, '9'), true},
        {std::string(39, 'a'), false},
        {std::string(41, 'a'), false},
        {std::string(39, 'a') + "g", false},
        {std::string(38, 'a') + " a", false},
        {"", false},
    };
    for (const auto& c : kAlias) {
        const auto bytes = thumbprintBytes(c.alias);
        EXPECT_EQ(bytes.has_value(), c.valido) << c.alias;
        if (bytes) {
            // The way back writes lower case, so the row in capitals returns as "00ff10aa" and its
            // nines. The alias is lowered before comparing for that reason.
            EXPECT_EQ(thumbprintHex(std::vector<uint8_t>(bytes->begin(), bytes->end())),
                      QString::fromStdString(c.alias).toLower().toStdString());
        }
    }
}

}  // namespace
