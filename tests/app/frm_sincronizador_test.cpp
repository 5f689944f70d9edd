// The main window on the offscreen platform: its controls, the console, the pause button,
// the tray menu and the balloon that opens the pending orders window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "agente_prueba.h"
#include "app/frm_sincronizador.h"
#include "orders/frm_gestos_pedidos.h"

namespace {

struct VentanaPrueba {
  explicit VentanaPrueba(const QString& modo = QStringLiteral("Modo Ejecuc:SOPORTE")) {
    base.escribirAcceso(base.base.ruta() + QStringLiteral("\r\n") + modo + QStringLiteral("\r\n"));
    ventana = std::make_unique<frmSincronizador>(base.configuracion(), base.reloj);
    ventana->cargar();
  }
  AgentePrueba base;
  std::unique_ptr<frmSincronizador> ventana;
};

QStringList textosMenu(QMenu* m) {
  QStringList t;
  for (QAction* a : m->actions()) t.append(a->text());
  return t;
}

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
            QStringList({"Mostrar consola", "Pedidos pendientes", "Pausar Reloj", "", "Salir"}));
  EXPECT_TRUE(w.menuBandeja()->actions()[1]->isEnabled());
}

TEST(frmSincronizador, ModoNormalOcultaLaVentana) {
  VentanaPrueba v(QStringLiteral("Modo Ejecuc:NORMAL"));
  EXPECT_TRUE(v.ventana->agente().iniciado());
  EXPECT_FALSE(v.ventana->isVisible());
  v.ventana->menuBandeja()->actions()[0]->trigger();  // "Mostrar consola"
  EXPECT_TRUE(v.ventana->isVisible());
}

TEST(frmSincronizador, ConsolaUnaLineaPorEntradaYVaciadaEnCadaOperacion) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  w.avisos().escribirConsola(QStringLiteral("primera"));
  w.avisos().escribirConsola(QStringLiteral("segunda"));
  EXPECT_TRUE(w.txtConsole->toPlainText().endsWith(QStringLiteral("primera\nsegunda\n")));
  w.agente().timerOps_Timer();
  esperarHasta([&] { return !w.agente().enEspera(); });
  const QString texto = w.txtConsole->toPlainText();
  EXPECT_TRUE(texto.startsWith(QStringLiteral("Peticion HTTP: \n--\nPOST / HTTP/1.0\n"))) << texto.toStdString();
  EXPECT_FALSE(texto.contains(QStringLiteral("primera")));
  EXPECT_EQ(w.lblState->text(), QString::number(static_cast<int>(w.wskConection().state())));
}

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

TEST(frmSincronizador, ClicEnGloboDeDomiciliosAbreLosPedidos) {
  VentanaPrueba v;
  auto& w = *v.ventana;
  w.SysTray().ShowBalloonTip(QStringLiteral("Connection refused"), 3, QStringLiteral("Errro de Conexión"), 30000);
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
