#!/usr/bin/env bash
# Makes the exam's five spoken instruction prompts (the MP3 files beside this script).
# Needs espeak-ng, sox and lame (apt-get install espeak-ng sox lame). The results are
# committed; run this again only to change a prompt.
#
# espeak-ng's "cmn" voice reads many characters as pinyin followed by English digit names,
# so every text is written here in numbered pinyin and spoken by the "cmn-latn-pinyin" voice,
# which speaks the tones. Each prompt is a list of timed parts: a part starts at its second
# and lasts until the next one, padded with silence, so each file has exactly its length.
set -euo pipefail
cd "$(dirname "$0")"

for tool in espeak-ng sox lame; do
  command -v "$tool" >/dev/null || { echo "make_prompts: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done

RATE=22050
SPEED=170
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sox -n -r "$RATE" -c 1 -b 16 "$work/beep.wav" synth 0.4 sine 1000 fade 0.01 0.4 0.05 vol 0.5

# speech TEXT OUT: numbered pinyin spoken at the prompts' rate and sample rate.
speech() {
  espeak-ng -v cmn-latn-pinyin -s "$SPEED" -w "$work/raw.wav" "$1"
  sox "$work/raw.wav" -r "$RATE" -c 1 -b 16 "$2" norm -3
}

# prompt NAME LENGTH [START KIND TEXT]...: KIND is "say" (TEXT in numbered pinyin) or "beep".
prompt() {
  local name=$1 length=$2
  shift 2
  local parts=() starts=() index=0
  while (($#)); do
    starts+=("$1")
    local part="$work/$name-$index.wav"
    case $2 in
      say) speech "$3" "$part" ;;
      beep) cp "$work/beep.wav" "$part" ;;
    esac
    parts+=("$part")
    shift 3
    index=$((index + 1))
  done
  starts+=("$length")
  local timed=()
  for ((i = 0; i < ${#parts[@]}; i++)); do
    local span
    span=$(echo "${starts[i + 1]} - ${starts[i]}" | bc -l)
    local spoken
    spoken=$(soxi -D "${parts[i]}")
    if (($(echo "$spoken > $span" | bc -l))); then
      echo "make_prompts: part $i of $name lasts ${spoken}s, longer than its ${span}s" >&2
      exit 1
    fi
    sox "${parts[i]}" "$work/$name-timed-$i.wav" pad 0 "$(echo "$span - $spoken" | bc -l)"
    timed+=("$work/$name-timed-$i.wav")
  done
  local first=${starts[0]}
  if (($(echo "$first > 0" | bc -l))); then
    sox -n -r "$RATE" -c 1 -b 16 "$work/$name-lead.wav" trim 0 "$first"
    timed=("$work/$name-lead.wav" "${timed[@]}")
  fi
  sox "${timed[@]}" "$work/$name.wav"
  lame --quiet --noreplaygain -m m -b 64 "$work/$name.wav" "$name.mp3"
  echo "$name.mp3: $(soxi -D "$work/$name.wav") s"
}

# Sound check: ends with the beep after which the candidate reads.
prompt testplay 12.5 \
  0.2 say "xian4 zai4 kai1 shi3 shi4 yin1. qing3 zai4 ting1 dao4 du1 de5 yi4 sheng1 hou4, lang3 du2 ping2 mu4 shang4 de5 ju4 zi5, lang3 du2 shi2 jian1 wei2 shi2 miao3." \
  12.1 beep ""

prompt SingleSyllable 12 \
  0.2 say "di4 yi1 ti2, du2 dan1 yin1 jie2 zi4 ci2, gong4 yi4 bai3 ge4 yin1 jie2, xian4 shi2 san1 fen1 san1 shi2 miao3. qing3 heng2 xiang4 lang3 du2, ti2 shi4 yin1 jie2 shu4 hou4 kai1 shi3 lu4 yin1."

prompt MultiSyllable 12.5 \
  0.2 say "di4 er4 ti2, du2 duo1 yin1 jie2 ci2 yu3, gong4 yi4 bai3 ge4 yin1 jie2, xian4 shi2 liang3 fen1 san1 shi2 miao3. qing3 heng2 xiang4 lang3 du2, ti2 shi4 yin1 jie2 shu4 hou4 kai1 shi3 lu4 yin1."

prompt ReadEssay 9 \
  0.2 say "di4 san1 ti2, lang3 du2 duan3 wen2, xian4 shi2 si4 fen1 zhong1. ti2 shi4 yin1 jie2 shu4 hou4 kai1 shi3 lang3 du2."

# Topic speaking: the screen allows the choice of a topic from 12 s and chooses the first one
# itself at 25 s; recording starts when the prompt ends, after the 30 s of preparation.
prompt TopicSpeaking 61 \
  0.2 say "di4 si4 ti2, ming4 ti2 shuo1 hua4, xian4 shi2 san1 fen1 zhong1. qing3 cong2 liang3 ge4 ti2 mu4 zhong1 ren4 xuan3 yi2 ge4, zhun3 bei4 san1 shi2 miao3 hou4 kai1 shi3 shuo1 hua4." \
  12 say "xian4 zai4 qing3 xuan3 ze2 ti2 mu4." \
  55.5 say "zhun3 bei4 shi2 jian1 dao4, qing3 zai4 ti2 shi4 yin1 hou4 kai1 shi3 shuo1 hua4." \
  60.5 beep ""
