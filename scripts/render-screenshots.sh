#!/usr/bin/env bash
# Renders docs/splash-window.png, docs/main-window.png and docs/admin-login-dialog.png from the
# real widgets (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default
cmake --build build -j "$(nproc)" --target render_screenshots
QT_QPA_PLATFORM=offscreen build/tools/render_screenshots docs
