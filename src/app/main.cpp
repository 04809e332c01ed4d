// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_features.h"
#include "shell/norvelo_app.h"

// Runs the application object with MakeAppFeatures and returns its result as the exit code.
int main(int argc, char** argv)
{
    norvelo::CNorveloApp app;
    return app.run(argc, argv, norvelo::MakeAppFeatures);
}
