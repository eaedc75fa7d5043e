#!/usr/bin/env bash
# Checks the layers of src/: no source file includes a header of a folder
# above its own or beside it. Each folder is one library (CMakeLists.txt) that links only
# the folders below it, lowest first:
#
#   platform < link, model < storage < records < firmware, printer, charts
#            < controller < app, cli
#
# The build already refuses a header its library cannot see; this check also
# catches a library that was given more to see than its layer allows.
# Usage: check-layers.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src"

declare -A rank=(
    [platform]=0
    [link]=1 [model]=1
    [storage]=2
    [records]=3
    [firmware]=4 [printer]=4 [charts]=4
    [controller]=5
    [app]=6 [cli]=6
)

# the folder of every header in src/
declare -A home
for header in */*.h; do
    home[${header#*/}]=${header%%/*}
done

failed=0
for file in */*.h */*.cpp; do
    folder=${file%%/*}
    [[ -v rank[$folder] ]] || continue
    while IFS= read -r line; do
        header=${line#*\"}
        header=${header%%\"*}
        target=${home[$header]:-}
        [[ -n $target && $target != "$folder" ]] || continue
        if [[ ! -v rank[$target] ]]; then
            echo "src/$file includes $header of src/$target, a folder of no layer"
            failed=1
        elif ((rank[$target] >= rank[$folder])); then
            # folders side by side (app and cli) see nothing of each other either
            echo "src/$file includes $header of src/$target, a layer not below $folder"
            failed=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done

# every folder with sources is a layer
for dir in */; do
    dir=${dir%/}
    if [[ ! -v rank[$dir] ]] && compgen -G "$dir/*.cpp" >/dev/null; then
        echo "src/$dir is not in the order of the layers (scripts/check-layers.sh)"
        failed=1
    fi
done

if ((failed)); then
    echo "layers: FAILED"
    exit 1
fi
echo "layers: every include points to its own folder or a layer below"
