// An operation that puts an id into its path refuses an empty one before anything goes to the
// server or the queue: "/api/admin/faqs/" with nothing after it may reach the whole list. (An
// id sent in a body, as a new service's professional, is the server's to check.)
#include "core/firma/firma_del_aparato.h"
#include "core/network/encoding.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/automation_remote_datasource.h"
#include "data/datasources/campanas_remote_datasource.h"
#include "data/datasources/channel_remote_datasource.h"
#include "data/datasources/cita_remote_datasource.h"
#include "data/datasources/client_remote_datasource.h"
#include "data/datasources/conversation_remote_datasource.h"
#include "data/datasources/especialidades_remote_datasource.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "data/datasources/faq_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/llamadas_remote_datasource.h"
#include "data/datasources/menu_remote_datasource.h"
#include "data/datasources/recordatorios_remote_datasource.h"
#include "data/datasources/status_remote_datasource.h"
#include "entorno.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

// Every data source over one client.
struct FuentesDeDatos {
    // The sources are all built on e.api, so a request from one of them ends up at e.server, where
    // the test looks for it. The agenda, the appointments and the conversations also take the
    // clock e.reloj, the same one the test reads its times from.
    explicit FuentesDeDatos(Entorno& e)
        : agenda(e.api, e.reloj),
          automatizaciones(e.api),
          campanas(e.api),
          canales(e.api),
          citas(e.api, e.reloj),
          clientes(e.api),
          conversaciones(e.api, e.reloj),
          especialidades(e.api),
          facturacion(e.api),
          faqs(e.api),
          historia(e.api),
          llamadas(e.api),
          menu(e.api),
          recordatorios(e.api),
          estados(e.api) {}

    // Members are built in the order they are declared here, whatever the order of the initializer
    // list. Keep the two in step when adding a source.
    AgendaRemoteDataSource agenda;
    AutomationRemoteDataSource automatizaciones;
    CampanasRemoteDataSource campanas;
    ChannelRemoteDataSource canales;
    CitaRemoteDataSource citas;
    ClientRemoteDataSource clientes;
    ConversationRemoteDataSource conversaciones;
    EspecialidadesRemoteDataSource especialidades;
    FacturacionRemoteDataSource facturacion;
    FaqRemoteDataSource faqs;
    HistoriaRemoteDataSource historia;
    LlamadasRemoteDataSource llamadas;
    MenuRemoteDataSource menu;
    RecordatoriosRemoteDataSource recordatorios;
    StatusRemoteDataSource estados;
};

// Adds nothing to ConUsuario. It gives these cases their own suite name, while e and its server
// come from the fixture.
class IdsVaciosTest : public ConUsuario {};

// The cases are first collected as a name and a closure, then run one by one by the loop at the
// end. Each must throw an ApiException with the missing-identifier message, leave the server
// without a request and leave the queue empty. Nothing finds the operations by itself: a new one
// that puts an id into its path is covered only once it gets a line here.
TEST_F(IdsVaciosTest, AnEmptyIdIsRefusedBeforeAnythingIsSentOrQueued) {
    FuentesDeDatos f(e);
    const QString v;  // the empty id
    // Read once, so that the appointment cases build their ranges from a single moment of the
    // test's clock.
    const QDateTime t = e.reloj.ahora();
    // Needed only as an argument of the two firmar...Aqui cases. The refusal of the id has to come
    // before anything the signer could make fail, since another error would not carry the expected
    // message.
    const FirmanteDelAparato firmante(QStringLiteral("a"), {});
    using H = HistoriaRemoteDataSource;
    // The operations differ in arguments and results. Wrapping each in a function without either
    // gives them one type, so one loop can check them all. The names are string literals, so
    // keeping bare pointers to them is enough.
    std::vector<std::pair<const char*, std::function<void()>>> casos;
    // Only stores the closure; no operation runs until the loop calls it. The closures capture by
    // reference, so f, v, t and firmante must live as long as casos is used, which holds because
    // they are declared before it.
    auto caso = [&](const char* operacion, std::function<void()> llamar) {
        casos.emplace_back(operacion, std::move(llamar));
    };
    // The wait is inside the closure. Whether the refusal is thrown by the call itself or only
    // when its result is awaited, it comes out while the loop's try block is active.
    caso("agenda.avisosDeCita", [&] { esperar(f.agenda.avisosDeCita(v)); });
    caso("agenda.fichaDelPaciente", [&] { esperar(f.agenda.fichaDelPaciente(v)); });
    // The other arguments are filled in plausibly, here with a name, so that the id is the thing
    // to object to.
    caso("agenda.guardarFicha", [&] { esperar(f.agenda.guardarFicha(v, u"Ana"_qs, {})); });
    caso("agenda.chatDeWhatsApp", [&] { esperar(f.agenda.chatDeWhatsApp(v)); });
    caso("agenda.cambiarSede", [&] { esperar(f.agenda.cambiarSede(v, u"Centro"_qs, {}, {}, {})); });
    caso("agenda.quitarSede", [&] { esperar(f.agenda.quitarSede(v)); });
    caso("agenda.cancelarCita",
         [&] { esperar(f.agenda.cancelarCita(v, u"2025-03-05"_qs, u"09:00"_qs, u"Ana"_qs)); });
    caso("agenda.marcarAsistencia", [&] { esperar(f.agenda.marcarAsistencia(v, {}, {}, true)); });
    caso("agenda.avisarAlPaciente", [&] { esperar(f.agenda.avisarAlPaciente(v, u"Hola"_qs)); });
    caso("agenda.marcarAvisado", [&] { esperar(f.agenda.marcarAvisado(v, {})); });
    caso("agenda.quitarBloqueo", [&] { esperar(f.agenda.quitarBloqueo(v)); });
    caso("agenda.guardarAjustes", [&] { esperar(f.agenda.guardarAjustes(v, 30)); });
    caso("agenda.guardarConsulta",
         [&] { esperar(f.agenda.guardarConsulta(v, 30, 2000, {}, false)); });
    // The id is the third argument here, after the two hours.
    caso("agenda.cambiarTramo",
         [&] { esperar(f.agenda.cambiarTramo(u"09:00"_qs, u"12:00"_qs, v, {})); });
    caso("agenda.quitarTramo", [&] { esperar(f.agenda.quitarTramo(v)); });
    // The id travels inside the record. Only nombre is named, so the id keeps its default and
    // counts as empty; the menu option and the status post further down work the same way.
    caso("agenda.cambiarServicio",
         [&] { esperar(f.agenda.cambiarServicio(ServicioDeConsulta{.nombre = u"Control"_qs})); });
    caso("agenda.quitarServicio", [&] { esperar(f.agenda.quitarServicio(v)); });
    caso("agenda.apagarCalendario", [&] { esperar(f.agenda.apagarCalendario(v)); });
    caso("agenda.encenderCalendario", [&] { esperar(f.agenda.encenderCalendario(v)); });
    caso("agenda.loQueSeCae", [&] { esperar(f.agenda.loQueSeCae(v)); });
    caso("agenda.darDeBaja", [&] { esperar(f.agenda.darDeBaja(v, 0)); });
    // Here the record's id is set to the empty one explicitly, and the name is filled in, so the
    // rule has a name but no id.
    caso("automatizaciones.update",
         [&] { esperar(f.automatizaciones.update(Automation{.id = v, .name = u"Regla"_qs})); });
    caso("automatizaciones.borrar", [&] { esperar(f.automatizaciones.borrar(v)); });
    caso("automatizaciones.cancel", [&] { esperar(f.automatizaciones.cancel(v)); });
    caso("campanas.contactos", [&] { esperar(f.campanas.contactos(v)); });
    caso("campanas.borrarArea", [&] { esperar(f.campanas.borrarArea(v)); });
    // The list holds one contact, so the case does not hang on how an empty list would be treated.
    caso("campanas.agregar", [&] { esperar(f.campanas.agregar(v, {u"c1"_qs})); });
    caso("campanas.quitar", [&] { esperar(f.campanas.quitar(v, {u"c1"_qs})); });
    // One byte of content with a type and a name: the file itself is not empty, only the id of
    // what it would be attached to.
    caso("campanas.subirArchivo",
         [&] { esperar(f.campanas.subirArchivo(v, "x", u"image/png"_qs, u"a.png"_qs)); });
    caso("campanas.enviar", [&] { esperar(f.campanas.enviar(v, 1)); });
    caso("campanas.detener", [&] { esperar(f.campanas.detener(v)); });
    caso("canales.setEnabled", [&] { esperar(f.canales.setEnabled(v, true)); });
    caso("citas.cambiarEstado", [&] { esperar(f.citas.cambiarEstado(v, u"atendida"_qs)); });
    // Six days after the first date makes a range of seven calendar days when both ends are
    // counted, in the right order.
    caso("citas.huecos", [&] { esperar(f.citas.huecos(v, t.date(), t.date().addDays(6))); });
    // The end lies 1800 seconds, that is 30 minutes, after the start, so the proposed time is a
    // proper interval.
    caso("citas.proponer", [&] { esperar(f.citas.proponer(v, t, t.addSecs(1800), u"p1"_qs)); });
    caso("citas.agendar", [&] { esperar(f.citas.agendar(v, t, u"Listo"_qs, u"p1"_qs)); });
    caso("citas.confirmar", [&] { esperar(f.citas.confirmar(v, u"Listo"_qs)); });
    caso("clientes.entrarEnCliente", [&] { esperar(f.clientes.entrarEnCliente(v)); });
    caso("conversaciones.getById", [&] { esperar(f.conversaciones.getById(v)); });
    caso("conversaciones.marcarVisto", [&] { esperar(f.conversaciones.marcarVisto(v)); });
    caso("conversaciones.saludar", [&] { esperar(f.conversaciones.saludar(v)); });
    caso("conversaciones.responder", [&] { esperar(f.conversaciones.responder(v, u"Hola"_qs)); });
    caso("conversaciones.enviarArchivo",
         [&] { esperar(f.conversaciones.enviarArchivo(v, "x", u"image/png"_qs, u"a.png"_qs)); });
    caso("conversaciones.tomar", [&] { esperar(f.conversaciones.tomar(v)); });
    caso("conversaciones.soltar", [&] { esperar(f.conversaciones.soltar(v)); });
    caso("conversaciones.cambiarEstado", [&] { esperar(f.conversaciones.cambiarEstado(v)); });
    caso("especialidades.guardar", [&] { esperar(f.especialidades.guardar(v, u"Pediatría"_qs)); });
    caso("especialidades.asignar", [&] { esperar(f.especialidades.asignar(v, {}, {})); });
    caso("facturacion.comprobante", [&] { esperar(f.facturacion.comprobante(v)); });
    // An empty object is enough as the body, because the refusal must come before it is sent.
    caso("facturacion.guardarComprobante",
         [&] { esperar(f.facturacion.guardarComprobante(v, Json::object())); });
    caso("facturacion.xmlPrevio", [&] { esperar(f.facturacion.xmlPrevio(v)); });
    caso("facturacion.numerar", [&] { esperar(f.facturacion.numerar(v)); });
    caso("facturacion.firmado", [&] { esperar(f.facturacion.firmado(v, u"<factura/>"_qs)); });
    caso("facturacion.registrarNotaDeVenta",
         [&] { esperar(f.facturacion.registrarNotaDeVenta(v, u"2025-03-05"_qs, 1)); });
    caso("facturacion.descartar", [&] { esperar(f.facturacion.descartar(v)); });
    caso("facturacion.copiar", [&] { esperar(f.facturacion.copiar(v)); });
    caso("facturacion.reenviar", [&] { esperar(f.facturacion.reenviar(v)); });
    caso("facturacion.xmlAutorizado", [&] { esperar(f.facturacion.xmlAutorizado(v)); });
    caso("facturacion.ride", [&] { esperar(f.facturacion.ride(v)); });
    caso("facturacion.guardarEmisor",
         [&] { esperar(f.facturacion.guardarEmisor(v, Json::object())); });
    caso("faqs.getById", [&] { esperar(f.faqs.getById(v)); });
    caso("faqs.update", [&] { esperar(f.faqs.update(Faq{.id = v, .question = u"¿Horario?"_qs})); });
    caso("faqs.setActive", [&] { esperar(f.faqs.setActive(v, false)); });
    caso("faqs.borrar", [&] { esperar(f.faqs.borrar(v)); });
    caso("historia.receta", [&] { esperar(f.historia.receta(v)); });
    caso("historia.certificado", [&] { esperar(f.historia.certificado(v)); });
    caso("historia.ficha", [&] { esperar(f.historia.ficha(v)); });
    caso("historia.identificacion", [&] { esperar(f.historia.identificacion(v, Json::object())); });
    caso("historia.guardarFicha", [&] { esperar(f.historia.guardarFicha(v, {})); });
    caso("historia.cambios", [&] { esperar(f.historia.cambios(v)); });
    caso("historia.accesos", [&] { esperar(f.historia.accesos(v)); });
    caso("historia.crearAlergia", [&] { esperar(f.historia.crearAlergia(v, j("{}"))); });
    // The empty value goes in twice, so the case passes whichever of the two is refused first. The
    // other historia edits that take it twice read the same way.
    caso("historia.editarAlergia", [&] { esperar(f.historia.editarAlergia(v, j("{}"), v)); });
    caso("historia.crearMedicamento", [&] { esperar(f.historia.crearMedicamento(v, j("{}"))); });
    caso("historia.editarMedicamento",
         [&] { esperar(f.historia.editarMedicamento(v, j("{}"), v)); });
    caso("historia.crearAntecedente", [&] { esperar(f.historia.crearAntecedente(v, j("{}"))); });
    caso("historia.editarAntecedente",
         [&] { esperar(f.historia.editarAntecedente(v, j("{}"), v)); });
    caso("historia.crearExamen", [&] { esperar(f.historia.crearExamen(v, j("{}"))); });
    caso("historia.editarExamen", [&] { esperar(f.historia.editarExamen(v, j("{}"), v)); });
    caso("historia.crearVacuna", [&] { esperar(f.historia.crearVacuna(v, j("{}"))); });
    caso("historia.editarVacuna", [&] { esperar(f.historia.editarVacuna(v, j("{}"), v)); });
    caso("historia.nuevaConsulta", [&] { esperar(f.historia.nuevaConsulta(v)); });
    caso("historia.atender", [&] { esperar(f.historia.atender(v, u"Ana"_qs, {})); });
    caso("historia.guardarConsulta",
         [&] { esperar(f.historia.guardarConsulta(v, {}, v, u"Ana"_qs)); });
    caso("historia.finalizar", [&] { esperar(f.historia.finalizar(v, u"Ana"_qs, v, 1)); });
    caso("historia.descartarConsulta",
         [&] { esperar(f.historia.descartarConsulta(v, u"Ana"_qs, v)); });
    caso("historia.adenda", [&] { esperar(f.historia.adenda(v, u"Error"_qs, v, u"Corrige"_qs)); });
    caso("historia.nuevaReceta", [&] { esperar(f.historia.nuevaReceta(v, v)); });
    // The written prescription has all its fields at their defaults. An objection to its content
    // would carry another message and fail the case, so the id has to be checked first.
    caso("historia.guardarReceta",
         [&] { esperar(f.historia.guardarReceta(v, H::RecetaEscrita{})); });
    caso("historia.emitirReceta", [&] { esperar(f.historia.emitirReceta(v, 1)); });
    caso("historia.anularReceta", [&] { esperar(f.historia.anularReceta(v)); });
    caso("historia.nuevoCertificado",
         [&] { esperar(f.historia.nuevoCertificado(v, v, u"reposo"_qs)); });
    caso("historia.guardarCertificado",
         [&] { esperar(f.historia.guardarCertificado(v, H::CertificadoEscrito{})); });
    caso("historia.emitirCertificado", [&] { esperar(f.historia.emitirCertificado(v, 1)); });
    caso("historia.anularCertificado", [&] { esperar(f.historia.anularCertificado(v)); });
    caso("historia.subirDocumento", [&] {
        esperar(f.historia.subirDocumento(v, "x", j("{}"), u"application/pdf"_qs, u"a.pdf"_qs));
    });
    caso("historia.editarDocumento", [&] { esperar(f.historia.editarDocumento(v, j("{}"), v)); });
    caso("historia.bajarDocumento", [&] { esperar(f.historia.bajarDocumento(v, v)); });
    caso("historia.descargarPdf", [&] { esperar(f.historia.descargarPdf(v, {}, false)); });
    caso("historia.enlacePdf", [&] { esperar(f.historia.enlacePdf(v, {}, false)); });
    caso("historia.pdfReceta", [&] { esperar(f.historia.pdfReceta(v, false)); });
    caso("historia.pdfCertificado", [&] { esperar(f.historia.pdfCertificado(v, false)); });
    // Signing on the device involves more steps than a plain request, yet the outcome must be the
    // same: the id is refused before a request is made or an entry is queued.
    caso("historia.firmarRecetaAqui",
         [&] { esperar(f.historia.firmarRecetaAqui(v, firmante, u"000001"_qs)); });
    caso("historia.firmarCertificadoAqui",
         [&] { esperar(f.historia.firmarCertificadoAqui(v, firmante, u"Certificado"_qs)); });
    caso("historia.subirRecetaFirmadaAqui",
         [&] { esperar(f.historia.subirRecetaFirmadaAqui(v, false, u"Ana"_qs, "x", u"Ana"_qs)); });
    caso("historia.subirCertificadoFirmadoAqui", [&] {
        esperar(f.historia.subirCertificadoFirmadoAqui(v, false, u"Ana"_qs, "x", u"Ana"_qs));
    });
    caso("historia.subirRecetaFirmada",
         [&] { esperar(f.historia.subirRecetaFirmada(v, "x", false, u"application/pdf"_qs)); });
    caso("historia.subirCertificadoFirmado", [&] {
        esperar(f.historia.subirCertificadoFirmado(v, "x", false, u"application/pdf"_qs));
    });
    caso("llamadas.detalle", [&] { esperar(f.llamadas.detalle(v)); });
    caso("llamadas.contestar", [&] { esperar(f.llamadas.contestar(v, u"v=0"_qs)); });
    caso("llamadas.rechazar", [&] { esperar(f.llamadas.rechazar(v)); });
    caso("llamadas.colgar", [&] { esperar(f.llamadas.colgar(v)); });
    caso("menu.attachments", [&] { esperar(f.menu.attachments(v)); });
    caso("menu.updateOption",
         [&] { esperar(f.menu.updateOption(MenuOption{.label = u"Horarios"_qs})); });
    caso("menu.deleteOption", [&] { esperar(f.menu.deleteOption(v)); });
    caso("menu.addLink", [&] { esperar(f.menu.addLink(v, u"Web"_qs, u"https://ejemplo.ec"_qs)); });
    // The coordinates are within the ranges of latitude and longitude, which leaves the id as the
    // only odd argument.
    caso("menu.addUbicacion", [&] { esperar(f.menu.addUbicacion(v, u"Sede"_qs, -0.2, -78.5)); });
    // The id comes last here, after the content, the type and the file name.
    caso("menu.uploadFile",
         [&] { esperar(f.menu.uploadFile("x", u"image/png"_qs, u"a.png"_qs, v)); });
    // This operation takes two ids. Each is emptied in turn while the other is filled, "o1" here
    // and "a1" in the next case, so a check on only one of them would let one of the two cases
    // fail.
    caso("menu.deleteAttachment", [&] { esperar(f.menu.deleteAttachment(v, u"o1"_qs)); });
    caso("menu.deleteAttachment of no option",
         [&] { esperar(f.menu.deleteAttachment(u"a1"_qs, v)); });
    caso("recordatorios.enviar", [&] { esperar(f.recordatorios.enviar(v)); });
    caso("recordatorios.marcarAMano", [&] { esperar(f.recordatorios.marcarAMano(v, {})); });
    caso("estados.update",
         [&] { esperar(f.estados.update(StatusPost{.title = u"Promoción"_qs})); });
    caso("estados.remove", [&] { esperar(f.estados.remove(v)); });
    caso("estados.markDone", [&] { esperar(f.estados.markDone(v)); });
    for (const auto& [operacion, llamar] : casos) {
        // All the cases share the assertions below, so without the operation's name a failure
        // would not say which one caused it.
        SCOPED_TRACE(operacion);
        // Forgets the requests recorded so far, so that one found below belongs to this operation
        // and not to an earlier one.
        e.server.limpiar();
        try {
            llamar();
            // Reached only when nothing was thrown. The failure is recorded without leaving the
            // test, so the checks below still show what was sent and the remaining cases still
            // run.
            ADD_FAILURE() << "went through";
        } catch (const ApiException& error) {
            // The type alone would not do, because a server's refusal or a lost connection also
            // arrives as an ApiException. The message tells the local refusal from those.
            EXPECT_EQ(error.message().toStdString(), kFaltaElIdentificador);
        } catch (const std::exception& error) {
            // Without this handler another exception would end the whole test at this case and
            // hide the results of those after it.
            ADD_FAILURE() << "failed otherwise: " << error.what();
        }
        // The text after the assertion is evaluated only when it fails, that is when there is at
        // least one request, so front() is never called on an empty list.
        EXPECT_TRUE(e.server.peticiones().empty())
            << e.server.peticiones().front().method << " " << e.server.peticiones().front().path;
        // An operation that queued its work would send nothing now and pass the check above, so
        // the queue is looked at separately. If several cases fail here, start with the first: an
        // entry once queued may still be there for the next ones.
        EXPECT_TRUE(cola().empty());
    }
}

}  // namespace
