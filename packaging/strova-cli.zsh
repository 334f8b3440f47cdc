#compdef strova-cli
# zsh completion for strova-cli: the program itself says what fits where,
# as for Bash and fish; "@files" asks for file names.
local -a offered
offered=("${(@f)$(${words[1]} --complete "${(@)words[2,CURRENT]}" 2>/dev/null </dev/null)}")
if (( ${offered[(Ie)@files]} )); then
    _files
fi
offered=(${offered:#@files})
(( ${#offered} )) && compadd -- "${offered[@]}"
