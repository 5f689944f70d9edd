// Start-up of the agent: the configuration file, the run mode, the program values and the
// ways a start can fail.
#include <gtest/gtest.h>

#include <QDir>

#include "agente_prueba.h"

namespace {

TEST(Arranque, CargaValoresYEmpiezaElReloj) {
  AgentePrueba a;
  // Changed before iniciar, so reading 6 shows the value is loaded from the database at start-up.
  a.base.dao().comando(QStringLiteral("UPDATE XX0100 SET DESCRIPCION = '6' WHERE NOMBRE = 'Digitos Codigo Inv'"));
  auto& agente = a.iniciar();
  ASSERT_TRUE(agente.iniciado()) << agente.motivoFallo().toStdString();
  EXPECT_TRUE(agente.timerOps.isActive());
  EXPECT_EQ(agente.valores().fechaTrabajo, QStringLiteral("2026-12-07"));
  EXPECT_EQ(agente.valores().digitosCodigoInv, 6);
  // The lines are the server address, "POST", "/" and the database line, each closed with CRLF.
  EXPECT_EQ(agente.datos(), QStringLiteral("127.0.0.1\r\nPOST\r\n/\r\nBase de datos: ") + a.base.ruta() + QStringLiteral("\r\n"));
  EXPECT_EQ(agente.rutaBaseDatos(), a.base.ruta());
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("Microsoft.Jet.OLEDB.4.0")));  // the provider
  EXPECT_TRUE(a.avisos.mensajes.empty());
  EXPECT_TRUE(a.bandeja.agregado());
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Desconectado);
  // The tip starts with the site's name; the queue counts follow the last exchange.
  EXPECT_EQ(a.bandeja.TooltipText(), QStringLiteral("Restaurante de Prueba\nConectando\nSin intercambios todavia\n"
                                                    "Por enviar 0, por aplicar 0"));
  EXPECT_EQ(a.lineasBandeja.mid(0, 3), QStringList({"[icono] agregado", "[icono] tip: Sincronizador Tamsel",
                                                    "[icono] desconectado: Conectando"}));
  // Unloading must take the icon away and stop the timer.
  agente.descargar();
  EXPECT_FALSE(a.bandeja.agregado());
  EXPECT_FALSE(agente.timerOps.isActive());
}

TEST(Arranque, ModoDeEjecucion) {
  struct Caso {
    const char* linea2;  // nullptr: a file of one line
    bool soporte;
  };
  // The cases expect only the text after the first twelve characters to matter, in any case and
  // with spaces around it: "Modo:SOPORTE" is too short to reach it.
  const Caso casos[] = {{"Modo Ejecuc:SOPORTE", true},
                        {"123456789012  soporte  ", true},
                        {"Modo:SOPORTE", false},
                        {"Modo Ejecuc:NORMAL", false},
                        {nullptr, false}};
  for (const auto& c : casos) {
    AgentePrueba a;
    a.escribirAcceso(a.base.ruta() + (c.linea2 ? QStringLiteral("\r\n") + QString::fromUtf8(c.linea2) + QStringLiteral("\r\n")
                                               : QString()));
    // Stays empty unless ventanaVisible is emitted, so the check also shows the signal fired
    // during cargar with the mode's value.
    std::optional<bool> visible;
    // Built by hand so the signal is connected before cargar runs.
    a.agente = std::make_unique<Sincronizador>(a.configuracion(), a.avisos, a.reloj, a.bandeja);
    QObject::connect(a.agente.get(), &Sincronizador::ventanaVisible, [&](bool v) { visible = v; });
    a.agente->cargar(nullptr);
    EXPECT_EQ(a.agente->modoSoporte(), c.soporte) << (c.linea2 ? c.linea2 : "(una linea)");
    EXPECT_EQ(visible, std::optional<bool>(c.soporte));
    // A missing or unknown mode line never stops the start.
    EXPECT_TRUE(a.agente->iniciado());
  }
}

TEST(Arranque, SinRutaDeBaseDeDatosNoEmpieza) {
  AgentePrueba a;
  // The first line is empty, so there is no database path.
  a.escribirAcceso(QStringLiteral("\r\nModo Ejecuc:SOPORTE\r\n"));
  auto& agente = a.iniciar();
  EXPECT_FALSE(agente.iniciado());
  EXPECT_FALSE(agente.timerOps.isActive());
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("No se encuentra la base de datos")));
  EXPECT_TRUE(a.avisos.mensajes.empty());
  EXPECT_TRUE(a.bandeja.agregado());
  // A start-up that failed shows the error picture and the reason, never "Conectando".
  EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error);
  EXPECT_TRUE(a.bandeja.TooltipText().startsWith(
      QStringLiteral("Sincronizador detenido: No se encuentra la base de datos (primera linea de ")));
  // Resuming cannot start a cycle that has no database.
  agente.Command1_Click();
  EXPECT_FALSE(agente.timerOps.isActive());
  agente.timerOps_Timer();
  EXPECT_EQ(a.servidor.conexiones, 0);
}

TEST(Arranque, SinArchivoAccesoAvisaYNoEmpieza) {
  AgentePrueba a;
  QFile::remove(a.base.carpeta() + QStringLiteral("/Acceso"));
  auto& agente = a.iniciar();
  EXPECT_FALSE(agente.iniciado());
  // Once for each time start-up needs the path: twice while opening the database (provider,
  // then data source), then the label and the check.
  ASSERT_EQ(a.avisos.mensajes.size(), 4u);
  for (const auto& m : a.avisos.mensajes) EXPECT_EQ(m.texto, QStringLiteral("No se encuentra archivo de configuracion"));
  EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("No se encuentra la base de datos")));
  // With no file there is no mode line, so support mode stays off.
  EXPECT_FALSE(agente.modoSoporte());
  // The icon is added even when start-up fails, so the failure can be shown in it.
  EXPECT_TRUE(a.bandeja.agregado());
}

// Both a missing control row and a path to a file that does not exist must leave the agent
// stopped, with its reason on the console and in the tray.
TEST(Arranque, FalloAlLeerLosAjustesSeMuestraYDejaElRelojParado) {
  struct Caso {
    const char* nombre;
    std::function<void(AgentePrueba&)> preparar;
  };
  const Caso casos[] = {
      {"sin fila de control",
       [](AgentePrueba& a) {
         // Removing this one row is enough to make reading the settings fail.
         a.base.dao().comando(QStringLiteral("DELETE FROM COMANDAS WHERE NOMBREPRODUCTO = 'Registro de Control'"));
       }},
      {"ruta que no existe",
       [](AgentePrueba& a) { a.escribirAcceso(a.base.carpeta() + QStringLiteral("/no-existe.mdb\r\nModo Ejecuc:SOPORTE\r\n")); }},
  };
  for (const auto& c : casos) {
    AgentePrueba a;
    c.preparar(a);
    auto& agente = a.iniciar();
    EXPECT_FALSE(agente.iniciado()) << c.nombre;
    EXPECT_FALSE(agente.timerOps.isActive()) << c.nombre;
    EXPECT_FALSE(agente.motivoFallo().isEmpty()) << c.nombre;
    // The console line must carry exactly the reason motivoFallo returns.
    EXPECT_TRUE(a.avisos.consolaContiene(QStringLiteral("No se pudo iniciar el sincronizador: ") + agente.motivoFallo()))
        << c.nombre;
    EXPECT_EQ(a.bandeja.estado(), EstadoIcono::Error) << c.nombre;
    EXPECT_TRUE(a.bandeja.TooltipText().startsWith(QStringLiteral("Sincronizador detenido: "))) << c.nombre;
    // However long the reason, the tip must fit the tray field, since conNota cuts it at
    // kLargoTooltip.
    EXPECT_LE(a.bandeja.TooltipText().size(), clsSystray::kLargoTooltip);
    // Resuming after a failed start must leave the timer stopped.
    agente.Command1_Click();
    EXPECT_FALSE(agente.timerOps.isActive()) << c.nombre;
  }
}

}  // namespace
