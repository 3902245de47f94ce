#!/usr/bin/env bash
# Writes a small seed corpus for one fuzz target into a folder, and for some
# kinds a dictionary of the input's words beside it (FOLDER.dict).
#   make-seeds.sh KIND FOLDER SOURCE_DIR
# KIND: media (tiny files made with the ffmpeg tool, and damaged ones),
# options (option text), language (language files), profiles (profile files).
set -euo pipefail
kind=$1 folder=$2 source_dir=$3
rm -rf "$folder" "$folder.dict"
mkdir -p "$folder"

case $kind in
media)
  ff=(ffmpeg -nostdin -y -loglevel error)
  tone=(-f lavfi -i "sine=frequency=440:sample_rate=8000:duration=0.2")
  picture=(-f lavfi -i "testsrc2=size=32x24:rate=5:duration=0.4")
  "${ff[@]}" "${tone[@]}" -c:a pcm_s16le "$folder/tone.wav"
  "${ff[@]}" "${tone[@]}" -c:a libmp3lame -b:a 32k "$folder/tone.mp3"
  "${ff[@]}" "${tone[@]}" -c:a flac "$folder/tone.flac"
  "${ff[@]}" "${tone[@]}" -c:a libvorbis "$folder/tone.ogg"
  "${ff[@]}" "${picture[@]}" "${tone[@]}" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 32k \
    -shortest "$folder/clip.mp4"
  "${ff[@]}" "${picture[@]}" "${tone[@]}" -c:v mpeg4 -c:a libmp3lame -shortest "$folder/clip.avi"
  "${ff[@]}" "${picture[@]}" -c:v libvpx -b:v 50k "$folder/clip.webm"
  "${ff[@]}" "${picture[@]}" "${tone[@]}" -c:v mpeg2video -c:a mp2 -shortest -f mpeg "$folder/clip.mpg"
  # Damaged files of several containers (cut, flipped, zeroed), the kind
  # that once took the conversion down.
  python3 "$source_dir/fuzz/make_damaged_corpus.py" "$folder" --count 4 --max-size 65536 > /dev/null
  ;;
options)
  i=0
  while IFS= read -r line; do
    printf '%b' "$line" > "$folder/option$((i += 1))"
  done <<'TEXT'
vn=1
acodec=libmp3lame\nab=128000\nar=44100\nac=2
vcodec=mpeg4\nb=1500000\ns=320x240\nr=25\naspect=4:3\nvtag=divx
croptop=8\ncropbottom=8\npadleft=16\npadright=16\npadcolor=FF0000
ss=00:00:01.5\nt=10\nitsoffset=-0.5\nmap=0:0\nmap=0:1
target=pal-dvd\nvpre=libx264-default
g=250\nqmin=10\nqmax=51\nbf=3\nflags=+loop\ncoder=1\nme_method=hex
vol=$200\naspect=1.7777\nvfilters=scale=160:120
metadata=title=Tone\ntimestamp=now\nrecording_time=2000
TEXT
  # Every option the engine knows, once as a seed and as a dictionary.
  names=$(grep -o 'CONVOY_OPTION("[^"]*")' "$source_dir/src/engine/OptionHandlers.cpp" | cut -d'"' -f2)
  for name in $names; do
    [ "$name" = vhook ] || printf '%s=1\n' "$name"
  done > "$folder/every-option"
  for name in $names; do
    printf '"%s="\n' "$name"
  done > "$folder.dict"
  ;;
language)
  # Without the byte-order mark: the target puts it in front of every input.
  tail -c +4 "$source_dir/data/Language/German.lng" > "$folder/German.lng"
  printf '[General]\r\nLanguageName=Test\r\nLangID=0c\r\nSubLangIDs=01,x,02\r\nFontName=Sans\r\nFontSize=9\r\n[Strings]\r\nConvertResult_Wait=a{CrLf}b\r\n' \
    > "$folder/small.lng"
  ;;
profiles)
  for name in MP3 MP4 DVD FLAC WebM; do
    cp "$source_dir/data/Profiles/$name.xml" "$folder/"
  done
  ;;
*)
  echo "make-seeds.sh: unknown kind '$kind'" >&2
  exit 2
  ;;
esac
