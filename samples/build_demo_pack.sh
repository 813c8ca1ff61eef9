#!/usr/bin/env bash
# Builds the sample documents and the sample pack from demo/ with the project's own tools:
# clips are spoken by espeak-ng or played by sox, each script becomes a document (vqtts-cli
# build), and the documents become DemoPack.zid (vqtts-cli pack).
#   build_demo_pack.sh VQTTS-CLI DEMO-SOURCE WORK-FOLDER OUT.zid
# A script NAME.html may have NAME.clips beside it, one clip a line:
#   N speech VOICE TEXT...     (an espeak-ng voice, e.g. en-us+f3)
#   N music NOTE...            (plucked notes, e.g. C4 E4 G4)
set -euo pipefail
cli=$1 source=$2 work=$3 out=$4

rm -rf "$work"
mkdir -p "$work/clips" "$work/Demo"
made=0
while IFS= read -r -d '' html; do
  relative=${html#"$source"/}
  base=${relative%.html}
  mkdir -p "$work/Demo/$(dirname "$relative")"
  resources=()
  if [[ -f "$source/$base.clips" ]]; then
    while read -r id kind rest; do
      [[ -z "$id" || "$id" == \#* ]] && continue
      clip="$work/clips/${base//\//_}-$id"
      case "$kind" in
        speech)
          voice=${rest%% *}
          espeak-ng -v "$voice" -s 150 -w "$clip.speech.wav" -- "${rest#* }"
          sox "$clip.speech.wav" -r 22050 -c 1 -b 16 "$clip.wav"
          ;;
        music)
          notes=()
          for note in $rest; do
            sox -n -r 22050 -c 1 -b 16 "$clip.$note.${#notes[@]}.wav" synth 0.35 pluck "$note" vol 0.5
            notes+=("$clip.$note.${#notes[@]}.wav")
          done
          sox "${notes[@]}" "$clip.wav" fade 0 -0 0.3
          ;;
        *) echo "$source/$base.clips: unknown clip kind '$kind'" >&2; exit 1 ;;
      esac
      resources+=(--resource "$id=$clip.wav")
    done < "$source/$base.clips"
  fi
  "$cli" build "$work/Demo/$base.vqtts" --html "$html" "${resources[@]}"
  made=$((made + 1))
done < <(find "$source" -name '*.html' -print0 | sort -z)

# Written in place: the pack's save count goes on from the previous build, so a newer build is
# installed over the samples of an older one.
"$cli" pack "$work/Demo" "$out" --level 4 2>/dev/null
echo "DemoPack.zid: $made sample documents"
