#!/usr/bin/env bash
# Makes the demo's voices from text: espeak-ng speaks each prompt, sox turns
# it into the lines' voice form (8 kHz mono A-law WAV). Voices already made
# are kept. Usage: demo/make_voices.sh [folder]   (default: demo/voc/en)
set -euo pipefail

dir="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/voc/en}"
mkdir -p "$dir"
speech="$(mktemp --suffix=.wav)"
trap 'rm -f "$speech"' EXIT

say() {
  local name=$1 text=$2
  [[ -s "$dir/$name.WAV" ]] && return 0
  espeak-ng -v en-us -s 150 -w "$speech" "$text"
  sox "$speech" -r 8000 -c 1 -e a-law -b 8 -t wav "$dir/$name.WAV"
}

say welcome "Welcome to the v t tel demonstration."
say menu "Press 1 to hear your number. Press 2 to leave a message. Then press the hash key."
say yournumber "Your number is"
say record "Please speak your message, and press the hash key when you are done."
say thanks "Thank you. Your message has been recorded."
say goodbye "Goodbye."
# The pieces "PlayNumber(" reads English numbers with (language 2): the
# numerals 0..20 and the tens 30..90 by their value, the words by their own
# names, "dian" the decimal point and "yuan" the unit of an amount.
numerals=(zero one two three four five six seven eight nine ten eleven twelve thirteen
          fourteen fifteen sixteen seventeen eighteen nineteen twenty)
for n in "${!numerals[@]}"; do say "$n" "${numerals[$n]}"; done
tens=([30]=thirty [40]=forty [50]=fifty [60]=sixty [70]=seventy [80]=eighty [90]=ninety)
for n in "${!tens[@]}"; do say "$n" "${tens[$n]}"; done
for word in hundred and thousand million billion; do say "$word" "$word"; done
say dian "point"
say yuan "yuan"
