// The pictures of the agent's state (disconnected, connected, synchronised, error, paused),
// drawn in code so the program needs no image files. Each has its own colour and shape, so
// the states can be told apart also by people who do not see colours well.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

enum class EstadoIcono { Ninguno, Desconectado, Conectado, Sincronizado, Error, Pausado };

// A short name of the state for log lines ("desconectado", "conectado", ...).
QString nombreEstado(EstadoIcono estado);

// The state picture, lado x lado pixels with a transparent background.
// REQUIRES: a QGuiApplication exists (a null pixmap is returned otherwise).
QPixmap pixmapEstado(EstadoIcono estado, int lado = 32);
QIcon iconoEstado(EstadoIcono estado);

// True when pictures can be drawn (a QGuiApplication exists).
bool hayGraficos();
