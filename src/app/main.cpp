#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  out << "Usage:\n"
         "  tamsel-sync [--config-dir DIR] [--server HOST[:PORT]] [--headless] [--tick-ms N] [--ticks N]\n"
         "  tamsel-sync --create-db PATH --client CODE --branch CODE [--name TEXT]\n"
         "  tamsel-sync --help | --version\n";
  return 0;
}
