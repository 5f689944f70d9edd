// The tray icon without a tray host (offscreen): its record, its log lines, the callback
// codes, balloons and the icons it draws.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "tray/cls_systray.h"

namespace {

// Counts the emissions of one signal.
struct Contador {
  // Reads the count held in n, which the connected lambda increases on each emission.
  int count() const { return n; }
  int n = 0;
};
template <typename Senal>
void contar(clsSystray& b, Senal senal, Contador& c) {
  // The lambda keeps a reference to c, so c must not be destroyed before the connection can fire
  // again; using b as context ends the connection when b is destroyed.
  QObject::connect(&b, senal, &b, [&c] { ++c.n; });
}

// Lets events run until listo() holds or limiteMs pass.
template <typename F>
bool esperarHasta(F listo, int limiteMs) {
  // Runs the event loop in slices of up to 10 ms. The final call to listo() reports whether the
  // condition held in the end, even if the time ran out.
  QElapsedTimer t;
  t.start();
  while (!listo() && t.elapsed() < limiteMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return listo();
}

struct BandejaDePrueba {
  QStringList lineas;
  // The second argument collects every log line the tray writes, so tests can compare them in
  // order.
  clsSystray bandeja{true, [this](const QString& l) { lineas.append(l); }};
};

TEST(clsSystray, SinAnfitrionRegistraLoQueMostraria) {
  BandejaDePrueba b;
  // With no tray host, Init returns false, yet the icon still counts as added and its actions are
  // still logged.
  EXPECT_FALSE(b.bandeja.Init(nullptr, QStringLiteral("Sincronizador Tamsel")));
  EXPECT_FALSE(b.bandeja.bandejaReal());
  EXPECT_TRUE(b.bandeja.agregado());
  EXPECT_EQ(b.bandeja.TooltipText(), QStringLiteral("Sincronizador Tamsel"));
  b.bandeja.SetIcon(EstadoIcono::Desconectado, QStringLiteral("Conectando"));
  b.bandeja.SetIcon(EstadoIcono::Conectado, QStringLiteral("Conectado"));
  EXPECT_EQ(b.bandeja.estado(), EstadoIcono::Conectado);
  EXPECT_EQ(b.bandeja.TooltipText(), QStringLiteral("Conectado"));
  EXPECT_FALSE(b.bandeja.imagen().isNull());
  b.bandeja.delIcon();
  EXPECT_FALSE(b.bandeja.agregado());
  // The exact sequence shows that each Init, SetIcon and delIcon call writes one line, in call
  // order.
  EXPECT_EQ(b.lineas, QStringList({"[icono] agregado", "[icono] tip: Sincronizador Tamsel",
                                   "[icono] desconectado: Conectando", "[icono] conectado: Conectado",
                                   "[icono] retirado"}));
}

TEST(clsSystray, TextosCortadosAlTamanoDelRegistro) {
  BandejaDePrueba b;
  b.bandeja.Init(nullptr, QString(200, QLatin1Char('a')));
  // The tooltip is cut to 127 characters, whether it is set through Init, setTooltipText or
  // SetIcon.
  EXPECT_EQ(b.bandeja.TooltipText(), QString(127, QLatin1Char('a')));
  b.bandeja.setTooltipText(QString(127, QLatin1Char('b')));
  EXPECT_EQ(b.bandeja.TooltipText().size(), 127);
  b.bandeja.SetIcon(EstadoIcono::Error, QString(300, QLatin1Char('c')));
  EXPECT_EQ(b.bandeja.TooltipText(), QString(127, QLatin1Char('c')));
  b.bandeja.ShowBalloonTip(QString(400, QLatin1Char('m')), 1, QString(100, QLatin1Char('t')), 1000);
  // Balloon text is cut to 255 characters and its title to 63.
  EXPECT_EQ(b.bandeja.globo().mensaje.size(), 255);
  EXPECT_EQ(b.bandeja.globo().titulo.size(), 63);
}

// A note (the records set aside) stays in front of every tip until it changes.
TEST(clsSystray, LaNotaAcompanaATodosLosTips) {
  BandejaDePrueba b;
  b.bandeja.Init(nullptr, QStringLiteral("Sincronizador Tamsel"));
  b.bandeja.setNota(QStringLiteral("2 registro(s) apartado(s)"));
  // The note is joined to the tip with " - " in front of it.
  EXPECT_EQ(b.bandeja.TooltipText(), QStringLiteral("2 registro(s) apartado(s) - Sincronizador Tamsel"));
  b.bandeja.SetIcon(EstadoIcono::Sincronizado, QStringLiteral("Sincronizacion satisfactoria"));
  EXPECT_EQ(b.bandeja.TooltipText(), QStringLiteral("2 registro(s) apartado(s) - Sincronizacion satisfactoria"));
  b.bandeja.SetIcon(EstadoIcono::Error, QString(300, QLatin1Char('c')));
  EXPECT_TRUE(b.bandeja.TooltipText().startsWith(QStringLiteral("2 registro(s) apartado(s) - ccc")));
  // The cut to 127 characters is applied after the note is joined, so the long text loses more
  // characters when a note is present.
  EXPECT_EQ(b.bandeja.TooltipText().size(), 127);
  b.bandeja.setNota(QString());
  // Clearing the note returns the tooltip to just the tip, still cut to 127.
  EXPECT_EQ(b.bandeja.TooltipText(), QString(127, QLatin1Char('c')));
  // The logged tip line includes the note, so the log shows the text as the user would see it.
  EXPECT_TRUE(b.lineas.contains(QStringLiteral("[icono] tip: 2 registro(s) apartado(s) - Sincronizador Tamsel")));
}

TEST(clsSystray, MouseMoveConvierteCodigosEnEventos) {
  struct Caso {
    int32_t codigo;
    int evento;  // index in the list of signals below; -1 none
  };
  // Each code is paired with the index of the signal it must fire, or -1 when it must fire none.
  const Caso casos[] = {{514, 0}, {517, 1}, {515, 2}, {1027, 3}, {1028, 4}, {1029, 5}, {512, -1}, {0, -1}, {516, -1}};
  for (const auto& c : casos) {
    // A new tray for each case, so counts from one code do not carry over to the next.
    BandejaDePrueba b;
    b.bandeja.Init(nullptr, QStringLiteral("x"));
    Contador espias[6];
    contar(b.bandeja, &clsSystray::LeftClick, espias[0]);
    contar(b.bandeja, &clsSystray::RightClick, espias[1]);
    contar(b.bandeja, &clsSystray::DoubleClick, espias[2]);
    contar(b.bandeja, &clsSystray::BalloonHide, espias[3]);
    contar(b.bandeja, &clsSystray::BalloonTimeOut, espias[4]);
    contar(b.bandeja, &clsSystray::BalloonClicked, espias[5]);
    b.bandeja.MouseMove(0, c.codigo, nullptr);
    // Exactly the expected signal fires once and the other five do not fire at all.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(espias[i].count(), i == c.evento ? 1 : 0) << "codigo " << c.codigo << " senal " << i;
  }
}

TEST(clsSystray, UnGloboNuevoReemplazaAlAnterior) {
  BandejaDePrueba b;
  b.bandeja.Init(nullptr, QStringLiteral("Sincronizador Tamsel"));
  Contador vencido;
  contar(b.bandeja, &clsSystray::BalloonTimeOut, vencido);
  // The first balloon would time out after 30 ms; the second one, shown right after, replaces it.
  b.bandeja.ShowBalloonTip(QStringLiteral("primero"), 3, QStringLiteral("Errro de Conexión"), 30);
  b.bandeja.ShowBalloonTip(QStringLiteral("Tienes Domicilios Pendientes"), 1, QStringLiteral("Domicilios Nuevos"), 300);
  EXPECT_TRUE(b.bandeja.globoVisible());
  EXPECT_EQ(b.bandeja.globo().mensaje, QStringLiteral("Tienes Domicilios Pendientes"));
  EXPECT_EQ(b.bandeja.globo().titulo, QStringLiteral("Domicilios Nuevos"));
  EXPECT_EQ(b.bandeja.globo().icono, 1);
  EXPECT_EQ(b.bandeja.globo().tiempoMs, 300);
  // The first balloon's time-out went with it.
  EXPECT_FALSE(esperarHasta([&] { return vencido.count() > 0; }, 100));
  EXPECT_TRUE(b.bandeja.globoVisible());
  // The 300 ms balloon's own time-out must arrive, fire only once and hide the balloon.
  EXPECT_TRUE(esperarHasta([&] { return vencido.count() > 0; }, 3000));
  EXPECT_EQ(vencido.count(), 1);
  EXPECT_FALSE(b.bandeja.globoVisible());
  EXPECT_TRUE(b.lineas.contains("[globo] Domicilios Nuevos: Tienes Domicilios Pendientes"));
}

TEST(clsSystray, ClicEnGloboLoCierra) {
  BandejaDePrueba b;
  b.bandeja.Init(nullptr, QStringLiteral("x"));
  Contador clic;
  contar(b.bandeja, &clsSystray::BalloonClicked, clic);
  b.bandeja.ShowBalloonTip(QStringLiteral("m"), 1, QStringLiteral("t"), 30000);
  // The code comes from the class constant, so the test stays right if that value changes.
  b.bandeja.MouseMove(0, clsSystray::kBalloonClicked, nullptr);
  EXPECT_EQ(clic.count(), 1);
  EXPECT_FALSE(b.bandeja.globoVisible());
}

// Init is never called, so SetIcon and ShowBalloonTip must do nothing: no visible balloon and no
// log line.
TEST(clsSystray, SinIconoNoSeMuestraNada) {
  BandejaDePrueba b;
  b.bandeja.SetIcon(EstadoIcono::Sincronizado, QStringLiteral("t"));
  b.bandeja.ShowBalloonTip(QStringLiteral("m"), 1, QStringLiteral("t"), 1000);
  EXPECT_FALSE(b.bandeja.globoVisible());
  EXPECT_TRUE(b.lineas.isEmpty());
}

// The destructor alone, with no delIcon call, must remove the icon and log it as the last line.
TEST(clsSystray, DestruirloRetiraElIcono) {
  QStringList lineas;
  {
    clsSystray bandeja(true, [&lineas](const QString& l) { lineas.append(l); });
    bandeja.Init(nullptr, QStringLiteral("x"));
  }
  EXPECT_EQ(lineas.last(), QStringLiteral("[icono] retirado"));
}

TEST(clsSystray, DrawIconEnmascaraElColorTransparente) {
  BandejaDePrueba b;
  b.bandeja.Init(nullptr, QStringLiteral("x"));
  QLabel dibujo;
  dibujo.setFixedSize(32, 32);
  dibujo.setAutoFillBackground(true);
  QPixmap lienzo(32, 32);
  // The magenta background is the colour to mask; the 16 by 16 blue square in the middle must
  // survive.
  lienzo.fill(QColor(255, 0, 255));
  {
    QPainter p(&lienzo);
    p.fillRect(QRect(8, 8, 16, 16), QColor(0, 0, 255));
  }
  dibujo.setPixmap(lienzo);

  const QImage conMascara = b.bandeja.DrawIcon(&dibujo, QColor(255, 0, 255)).pixmap(32, 32).toImage();
  ASSERT_FALSE(conMascara.isNull());
  // With magenta given as the transparent colour, the corner pixel comes out fully transparent and
  // the centre stays blue.
  EXPECT_EQ(qAlpha(conMascara.pixel(1, 1)), 0);
  EXPECT_EQ(conMascara.pixelColor(16, 16), QColor(0, 0, 255));
  EXPECT_FALSE(b.bandeja.imagen().isNull());

  // With no colour given, nothing is masked, so the corner stays opaque magenta.
  const QImage sinMascara = b.bandeja.DrawIcon(&dibujo).pixmap(32, 32).toImage();
  EXPECT_EQ(qAlpha(sinMascara.pixel(1, 1)), 255);
  EXPECT_EQ(sinMascara.pixelColor(1, 1), QColor(255, 0, 255));
}

TEST(IconosEstado, CuatroDibujosDistintos) {
  const EstadoIcono estados[] = {EstadoIcono::Desconectado, EstadoIcono::Conectado, EstadoIcono::Sincronizado,
                                 EstadoIcono::Error};
  QList<QImage> imagenes;
  for (auto e : estados) {
    // Each state's image must exist and have a transparent corner.
    const QImage img = pixmapEstado(e).toImage();
    ASSERT_FALSE(img.isNull()) << nombreEstado(e).toStdString();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "transparent corner";
    // Each image is compared with every earlier one, so all four are different from one another.
    for (const auto& otra : imagenes) EXPECT_NE(img, otra);
    imagenes.append(img);
  }
}

}  // namespace
