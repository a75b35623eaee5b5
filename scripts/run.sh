#!/usr/bin/env bash
# Installs what is missing, builds, and runs the service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
echo "Built build/NorvoTransferWS. Serving it under lighttpd comes with the web-server work."
