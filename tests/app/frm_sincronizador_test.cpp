// The main window on the offscreen platform: its controls, the console, the pause button,
// the tray menu, the balloon that opens the pending orders window and the list of failing
// records.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "agente_prueba.h"
#include "app/frm_sincronizador.h"
#include "core/conversiones.h"
#include "db/dao_conexion.h"
#include "orders/frm_gestos_pedidos.h"
#include "queue/registros_fallidos.h"

namespace {

// Writes an access file with the test database path and a mode line, then builds and loads the
// window. The default support mode leaves the window shown, and "NORMAL" leaves it hidden, as the
// tests show.
struct VentanaPrueba {
  explicit VentanaPrueba(const QString& modo = QStringLiteral("Modo Ejecuc:SOPORTE")) {
    base.escribirAcceso(base.base.ruta() + QStringLiteral("\r\n") + modo + QStringLiteral("\r\n"));
    ventana = std::make_unique<frmSincronizador>(base.configuracion(), base.reloj);
    ventana->cargar();
  }
  // Members are destroyed in reverse order, so ventana goes first and the clock and database it
  // was built with outlive it.
  AgentePrueba base;
  std::unique_ptr<frmSincronizador> ventana;
};

// Collects each action's text in menu order; a separator has empty text, which is the "" in the
// expected list.
QStringList textosMenu(QMenu* m) {
  QStringList t;
  for (QAction* a : m->actions()) t.append(a->text());
  return t;
}

// After loading, the label lists host, method, path and database on separate lines, every status
// picture has a pixmap, the timer uses the configured interval and the tray menu has its fixed
// order.
TEST(frmSincronizador, ControlesTrasLaCarga) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  ASSERT_TRUE(w.agente().iniciado()) << w.agente().motivoFallo().toStdString();
  EXPECT_TRUE(w.isVisible());  // support mode
  EXPECT_EQ(w.lblDatos->text(),
            QStringLiteral("127.0.0.1\nPOST\n/\nBase de datos: ") + v.base.base.ruta());
  EXPECT_EQ(w.Command1->text(), QStringLiteral("Pausar Reloj"));
  EXPECT_TRUE(w.txtConsole->toPlainText().contains(QStringLiteral("Microsoft.Jet.OLEDB.4.0")));
  for (QLabel* p : {w.pctOK, w.pctError, w.pctConected, w.pctDisconected}) EXPECT_FALSE(p->pixmap().isNull());
  EXPECT_EQ(w.timerOps().interval(), v.base.configuracion().intervaloMs);
  EXPECT_EQ(w.SysTray().TooltipText().section(QLatin1Char('\n'), 0, 1), QStringLiteral("Restaurante de Prueba\nConectando"));
  EXPECT_EQ(textosMenu(w.menuBandeja()),
            QStringList({"Mostrar consola", "Pedidos pendientes", "Pausar Reloj", "Registros fallidos", "", "Salir"}));
  // Index 1 is "Pedidos pendientes"; it is enabled right after loading.
  EXPECT_TRUE(w.menuBandeja()->actions()[1]->isEnabled());
}

TEST(frmSincronizador, ModoNormalOcultaLaVentana) {
  VentanaPrueba v(QStringLiteral("Modo Ejecuc:NORMAL"));
  EXPECT_TRUE(v.ventana->agente().iniciado());
  EXPECT_FALSE(v.ventana->isVisible());
  v.ventana->menuBandeja()->actions()[0]->trigger();  // "Mostrar consola"
  EXPECT_TRUE(v.ventana->isVisible());
}

// Each entry takes its own line, and every operation clears the console before writing its own
// lines, so the earlier entries are gone after one tic.
TEST(frmSincronizador, ConsolaUnaLineaPorEntradaYVaciadaEnCadaOperacion) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  w.avisos().escribirConsola(QStringLiteral("primera"));
  w.avisos().escribirConsola(QStringLiteral("segunda"));
  EXPECT_TRUE(w.txtConsole->toPlainText().endsWith(QStringLiteral("primera\nsegunda\n")));
  w.agente().timerOps_Timer();
  esperarHasta([&] { return !w.agente().enEspera(); });
  const QString texto = w.txtConsole->toPlainText();
  // The request shows with plain line breaks and HTTP/1.0.
  EXPECT_TRUE(texto.startsWith(QStringLiteral("Peticion HTTP: \n--\nPOST / HTTP/1.0\n"))) << texto.toStdString();
  EXPECT_FALSE(texto.contains(QStringLiteral("primera")));
  // lblState shows the socket state as the number of its enum value.
  EXPECT_EQ(w.lblState->text(), QString::number(static_cast<int>(w.wskConection().state())));
}

// The button and tray action index 2 share one toggle: each press flips the timer and both texts,
// so two presses restore the start.
TEST(frmSincronizador, BotonDePausaDosVecesVuelveAlEstadoInicial) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  QAction* pausa = w.menuBandeja()->actions()[2];
  w.Command1->click();
  EXPECT_FALSE(w.timerOps().isActive());
  EXPECT_EQ(w.Command1->text(), QStringLiteral("Reanudar Reloj"));
  EXPECT_EQ(pausa->text(), QStringLiteral("Reanudar Reloj"));
  pausa->trigger();
  EXPECT_TRUE(w.timerOps().isActive());
  EXPECT_EQ(w.Command1->text(), QStringLiteral("Pausar Reloj"));
  EXPECT_EQ(pausa->text(), QStringLiteral("Pausar Reloj"));
}

// Clicking a connection-error balloon opens nothing; clicking the pending-deliveries balloon opens
// the orders window, and the menu entry later brings back that same instance.
TEST(frmSincronizador, ClicEnGloboDeDomiciliosAbreLosPedidos) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  w.SysTray().ShowBalloonTip(QStringLiteral("Connection refused"), 3, QStringLiteral("Errro de Conexión"), 30000);
  // The click arrives through MouseMove with kBalloonClicked as the message.
  w.SysTray().MouseMove(0, clsSystray::kBalloonClicked, nullptr);
  EXPECT_EQ(w.pedidosPendientes(), nullptr);
  w.avisos().mostrarGlobo(QStringLiteral("Tienes Domicilios Pendientes"), 1, QStringLiteral("Domicilios Nuevos"), 30000);
  w.SysTray().MouseMove(0, clsSystray::kBalloonClicked, nullptr);
  ASSERT_NE(w.pedidosPendientes(), nullptr);
  EXPECT_TRUE(w.pedidosPendientes()->isVisible());
  frmGestosPedidos* primera = w.pedidosPendientes();
  w.menuBandeja()->actions()[1]->trigger();  // "Pedidos pendientes" again: the same window
  EXPECT_EQ(w.pedidosPendientes(), primera);
}

// With no real tray on the offscreen platform, closing the window unloads the agent exactly once:
// descargado fires, the icon is removed and the timer stops.
TEST(frmSincronizador, CerrarSinBandejaDescargaElAgente) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  int descargas = 0;
  QObject::connect(&w, &frmSincronizador::descargado, [&] { ++descargas; });
  ASSERT_FALSE(w.SysTray().bandejaReal());
  w.close();
  EXPECT_EQ(descargas, 1);
  EXPECT_FALSE(w.SysTray().agregado());
  EXPECT_FALSE(w.timerOps().isActive());
}

}  // namespace

// The console's list of failing records: opened from the console button, it shows each
// record with its state and reason; its buttons put one back at once or remove one.
TEST(frmSincronizador, ListaDeRegistrosFallidosConReintentarYDescartar) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  DAO_Conexion& dao = *w.agente().dao();
  RegistrosFallidos fallidos(dao);
  std::vector<int32_t> ids;
  // Two incoming rows (Servicio 2, Tabla 22) addressed to this site, told apart by Campo1 so the
  // list rows can be matched.
  for (const char* campo1 : {"999", "998"}) {
    dao.comandoDatos(QStringLiteral("INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Campo1) "
                                    "VALUES (2, 22, '000000000000000', ?, 'A', ?)"),
                     {Variant(dao.getSyASys()), Variant(QString::fromLatin1(campo1))});
    // MAX(id) read right after each insert gives that row's id.
    ids.push_back(vb::CLng(dao.Query(QStringLiteral("SELECT MAX(id) AS m FROM COMUNICACIONES"))->value(QStringLiteral("m"))));
    fallidos.registrarFallo(ids.back(), QStringLiteral("el producto no existe"), v.base.reloj.ahora(), QString(), QString());
  }
  // contarFallidos refreshes the counts that the console button and tray tip show.
  w.agente().contarFallidos();
  EXPECT_TRUE(w.cmdFallidos->text().contains(QStringLiteral("2 en reintento"))) << w.cmdFallidos->text().toStdString();
  w.cmdFallidos->click();
  frmRegistrosFallidos* lista = w.registrosFallidos();
  ASSERT_NE(lista, nullptr);
  EXPECT_TRUE(lista->isVisible());
  ASSERT_EQ(lista->msgFallidos->rowCount(), 2);
  // Columns 0, 5 and 8 hold the id, Campo1 and the failure reason.
  EXPECT_EQ(lista->msgFallidos->item(0, 0)->text(), QString::number(ids[0]));
  EXPECT_EQ(lista->msgFallidos->item(0, 5)->text(), QStringLiteral("999"));
  EXPECT_EQ(lista->msgFallidos->item(0, 8)->text(), QStringLiteral("el producto no existe"));

  lista->msgFallidos->selectRow(0);
  lista->cmdReintentar->click();
  // Retrying empties ProximoIntento, which leaves the record due at once.
  EXPECT_EQ(vb::CStr(dao.Query(QStringLiteral("SELECT ProximoIntento FROM COMUNICACIONES_FALLIDAS WHERE id = ?"),
                               {Variant(ids[0])})->fieldValue(0)),
            QString());
  // The confirmation is replaced so no dialog stops the test.
  lista->confirmarDescarte = [](int32_t) { return true; };
  lista->msgFallidos->selectRow(1);
  lista->cmdDescartar->click();
  EXPECT_EQ(lista->msgFallidos->rowCount(), 1);
  // Discarding removes the row from COMUNICACIONES itself and not only from the list.
  EXPECT_TRUE(DAO_Conexion::RsVacio(dao.Query(QStringLiteral("SELECT id FROM COMUNICACIONES WHERE id = ?"), {Variant(ids[1])})));
  EXPECT_TRUE(w.cmdFallidos->text().contains(QStringLiteral("1 en reintento"))) << w.cmdFallidos->text().toStdString();

  // A record set aside shows in the tray tip.
  EXPECT_FALSE(w.SysTray().TooltipText().contains(QStringLiteral("apartado")));
  // Once a record is set aside, the tip starts with that line, ahead of the site name that is
  // otherwise first.
  fallidos.apartar(ids[0], RegistrosFallidos::kEnviar, QStringLiteral("HTTP 413"), v.base.reloj.ahora());
  w.agente().contarFallidos();
  EXPECT_TRUE(w.SysTray().TooltipText().startsWith(QStringLiteral("1 registro(s) apartado(s)")))
      << w.SysTray().TooltipText().toStdString();
}
