/*
 * Checks when the holders offered to a business scope, and to the medical scope built on it, are
 * made, kept and replaced. Ambitos registers factories that count their runs; the tests read
 * holders, change a key and compare addresses, data, disposed flags and counts. Replacement has
 * two steps: the old holder is disposed during the key change but deleted later, so deferred
 * deletes must be flushed before its pointers can be expected to be null. The last test takes its
 * keys from a signed-in session and feeds them to the same scopes, so a role change is followed
 * down to a medical holder.
 */
#include "presentation/providers/session_scope.h"

#include "presentation/providers/claves_de_sesion.h"

#include "con_sesion.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

class Estados : public SessionNotifier {
    Q_OBJECT
public:
    int datos = 0;
};

class Canales : public SessionNotifier {
    Q_OBJECT
};

class Agenda : public MedicalNotifier {
    Q_OBJECT
public:
    int datos = 0;
};

// Made at once with each group, like the desktop notices.
class Avisos : public QObject {
    Q_OBJECT
public:
    bool cerrado = false;
};

// A long-lived value the scope passes on.
struct Fuente {
    int llamadas = 0;
};

// The root view's two scopes, with a count of how often each holder was made.
struct Ambitos {
    explicit Ambitos(const QString& negocioClave = QStringLiteral("n1"),
                     const QString& medicaClave = QStringLiteral("m1"))
        : negocio(negocioClave), medico(medicaClave, negocio) {
        // The factory runs on the first read of a group and not here, so an "estados" entry
        // appears in hechos only once some test has read Estados.
        negocio.ofrecer<Estados>([this] {
            ++hechos["estados"];
            return std::make_unique<Estados>();
        });
        negocio.ofrecer<Canales>([this] {
            ++hechos["canales"];
            return std::make_unique<Canales>();
        });
        negocio.ofrecerValor(fuente);
        // The maker runs inside this call, so a fresh Ambitos already counts avisos = 1. The
        // second callable runs when the group is replaced, before the object is deleted, which is
        // why cerrado can still be read afterwards.
        negocio.ofrecerAlInstante<Avisos>(
            [this] {
                ++hechos["avisos"];
                return std::make_unique<Avisos>();
            },
            [this](Avisos& a) {
                a.cerrado = true;
                ++cierres;
            });
        medico.ofrecer<Agenda>([this] {
            ++hechos["agenda"];
            return std::make_unique<Agenda>();
        });
        // Counts replacements of the medical group whichever key caused them: a new business key
        // raises it as well.
        QObject::connect(&medico, &SessionScope::reemplazado, [this] { ++reconstrucciones; });
    }

    Fuente fuente;
    // Must stay declared before medico, whose constructor takes it; members are built in
    // declaration order.
    SessionScope negocio;
    MedicalSessionScope medico;
    std::map<std::string, int> hechos;
    int cierres = 0;
    int reconstrucciones = 0;
};

// Runs the pending deleteLater calls without an event loop; the null receiver means those of all
// objects. Until this is called, a QPointer to a replaced holder stays non-null.
void vaciarBorrados() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SessionScope, HoldersAreMadeOnFirstReadAndAnEqualKeyKeepsThemWithTheirData) {
    Ambitos a;
    EXPECT_EQ(a.hechos, (std::map<std::string, int>{{"avisos", 1}}));
    a.negocio.leer<Estados>().datos = 4;
    a.medico.leer<Agenda>().datos = 9;
    Estados* estados = &a.negocio.leer<Estados>();

    EXPECT_FALSE(a.negocio.cambiarClave(QStringLiteral("n1")));
    EXPECT_FALSE(a.medico.cambiarClave(QStringLiteral("m1")));
    EXPECT_EQ(&a.negocio.leer<Estados>(), estados);
    EXPECT_EQ(a.negocio.leer<Estados>().datos, 4);
    EXPECT_EQ(a.medico.leer<Agenda>().datos, 9);
    EXPECT_EQ(a.hechos, (std::map<std::string, int>{{"avisos", 1}, {"estados", 1}, {"agenda", 1}}));
    EXPECT_EQ(a.reconstrucciones, 0);
}

TEST(SessionScope, AChangedBusinessKeyReplacesEveryHolderOfBothScopes) {
    Ambitos a;
    QPointer<Estados> estados = &a.negocio.leer<Estados>();
    QPointer<Agenda> agenda = &a.medico.leer<Agenda>();
    QPointer<Avisos> avisos = &a.negocio.leer<Avisos>();
    int oidos = 0;
    QObject::connect(estados, &SessionNotifier::changed, [&] { ++oidos; });

    // The medical key stays: only the role, which it leaves out, changed.
    EXPECT_TRUE(a.negocio.cambiarClave(QStringLiteral("n2")));
    // An equal medical key answers false even though its holders have just been replaced through
    // the business scope; the result speaks of this scope's own key.
    EXPECT_FALSE(a.medico.cambiarClave(QStringLiteral("m1")));

    // Both are still allocated here, which the disposed() checks below depend on.
    ASSERT_TRUE(estados && agenda);
    EXPECT_TRUE(estados->disposed());
    EXPECT_TRUE(agenda->disposed());
    EXPECT_TRUE(avisos->cerrado);
    EXPECT_EQ(a.reconstrucciones, 1);
    vaciarBorrados();
    EXPECT_FALSE(estados || agenda || avisos);
    // Disposing and deleting the old holder emitted no changed, so its listeners don't react to a
    // session that is over.
    EXPECT_EQ(oidos, 0);

    // Fresh holders, made again on first read; the instant one at once.
    EXPECT_EQ(a.hechos["avisos"], 2);
    EXPECT_EQ(a.negocio.leer<Estados>().datos, 0);
    EXPECT_FALSE(a.negocio.leer<Estados>().disposed());
    EXPECT_EQ(a.medico.leer<Agenda>().datos, 0);
    EXPECT_EQ(a.hechos, (std::map<std::string, int>{{"avisos", 2}, {"estados", 2}, {"agenda", 2}}));
    // A holder never read in the old group was never made.
    EXPECT_EQ(a.hechos.count("canales"), 0u);
    // The value is handed out by address, not copied, and outlives the replaced group.
    EXPECT_EQ(&a.negocio.leer<Fuente>(), &a.fuente);
}

TEST(SessionScope, AChangedMedicalKeyReplacesOnlyThePracticesHolders) {
    Ambitos a;
    Estados* estados = &a.negocio.leer<Estados>();
    QPointer<Agenda> agenda = &a.medico.leer<Agenda>();
    EXPECT_FALSE(a.negocio.cambiarClave(QStringLiteral("n1")));
    EXPECT_TRUE(a.medico.cambiarClave(QStringLiteral("m2")));
    EXPECT_TRUE(agenda->disposed());
    EXPECT_FALSE(estados->disposed());
    EXPECT_EQ(&a.negocio.leer<Estados>(), estados);
    EXPECT_EQ(a.cierres, 0);
    EXPECT_EQ(a.reconstrucciones, 1);
}

using ClavesDeSesionTest = ConSesion<MemorySecureStorage>;

TEST_F(ClavesDeSesionTest, KeysJoinServerSessionUserRoleObligationsAndAccount) {
    const QString servidor = QStringLiteral("https://panel.ejemplo.ec");
    // Signed out, user and role are each written as null, so the key keeps its seven parts after
    // the server address is counted as one.
    EXPECT_EQ(claveDeNegocio(auth, servidor),
              QStringLiteral("https://panel.ejemplo.ec:false:null:null:false:false:cuenta"));
    EXPECT_EQ(claveMedica(auth, servidor),
              QStringLiteral("https://panel.ejemplo.ec:false:null:false:false:cuenta"));

    const QString email = correo();
    aceptarLogin(email, "u1", "owner");
    ASSERT_TRUE(entrar(email));
    const QString negocio = claveDeNegocio(auth, servidor);
    const QString medica = claveMedica(auth, servidor);
    EXPECT_EQ(negocio, QStringLiteral("https://panel.ejemplo.ec:true:u1:owner:false:false:cuenta"));

    // The same account with another role: only the business key moves, and with it both
    // scopes' holders.
    aceptarLogin(email, "u1", "admin");
    esperar(auth.refrescarUsuario());
    // Without this guard a refresh that brought nothing new would make the comparisons below
    // meaningless.
    ASSERT_EQ(auth.user()->role, QStringLiteral("admin"));
    EXPECT_NE(claveDeNegocio(auth, servidor), negocio);
    EXPECT_EQ(claveMedica(auth, servidor), medica);

    // Starts from the keys taken while the role was owner, so the next two calls replay what the
    // role change does: the business key differs, the medical one is equal.
    Ambitos a(negocio, medica);
    QPointer<Agenda> agenda = &a.medico.leer<Agenda>();
    a.negocio.cambiarClave(claveDeNegocio(auth, servidor));
    a.medico.cambiarClave(claveMedica(auth, servidor));
    EXPECT_TRUE(agenda->disposed());
    EXPECT_NE(&a.medico.leer<Agenda>(), agenda.data());
}

}  // namespace

#include "session_scope_test.moc"
