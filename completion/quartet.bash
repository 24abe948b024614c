# Bash completion for the Quartet tools: option keywords, command words and file names.
# Installed once under each tool's name, so bash-completion loads it for whichever comes first.

_quartet_options() {
    case "$1" in
    tabrex)
        echo "/database= /ignore /txns= /transactions= /username= /password= /logfile=
              /query= /sql= /append= /outputfile= /inputfile= /odbc /bulk= /multidelim=
              /format= /coldelim= /rowdelim= /stringdelim= /taildelim /fixed= /padchar=
              /nopadchar /names /table= /update /synchronize /timestamp= /rename=
              /validate /parameters= /create /help /version --help --version" ;;
    chartle)
        echo "/line /pie /pie=columns /bar /stack /scatter /legend /interpolate /size=
              /width= /height= /offset= /pad= /overlay= /input= /output= /border= /grid=
              /xgrid= /ygrid= /xmark= /ymark= /thick= /joints /label= /xlabel= /ylabel=
              /font= /caption= /xcaption= /ycaption= /xmin= /xmax= /ymin= /ymax= /xstep=
              /ystep= /normal /nox /dateformat= /background= /colors= /cycle /coldelim=
              /args= /help /version --help --version" ;;
    pagepull)
        echo "/post /post= /timeout= /username= /password= /mime-type= /agent=
              /user-agent= /referer= /accept= /language= /proxy= /follow /nofollow
              /quiet /length /secure= /verbose /version --help --version" ;;
    esac
}

_quartet_tabrex_values() {
    case "$1" in
    /format=) echo "csv tabbed escaped pipe fixed cat" ;;
    /txns=|/transactions=) echo "all table" ;;
    esac
}

_quartet() {
    local tool=${1##*/} cur=${COMP_WORDS[COMP_CWORD]} line=${COMP_LINE:0:COMP_POINT}
    COMPREPLY=()
    # bash splits words at "=" and ":"; look at the whole option typed so far. A value is
    # completed on its own, since it is a word of its own to bash.
    local typed=${line##*[[:space:]]}
    if [ "$tool" = hivewand ]; then
        case $COMP_CWORD in
        1) COMPREPLY=($(compgen -W "set get delete save load export import --help --version" \
            -- "$cur")) ;;
        2) if [ "${COMP_WORDS[1],,}" = import ]; then
               COMPREPLY=($(compgen -f -- "$cur"))
           else
               COMPREPLY=($(compgen -W "key" -- "$cur"))
           fi ;;
        *) COMPREPLY=($(compgen -f -- "$cur")) ;;
        esac
        return
    fi
    case "$typed" in
    /*[=:]*|-*[=:]*)
        local option=${typed%%[=:]*}= value=${typed#*[=:]}
        local values=$([ "$tool" = tabrex ] && _quartet_tabrex_values "$option")
        if [ -n "$values" ]; then
            COMPREPLY=($(compgen -W "$values" -- "$value"))
        else
            COMPREPLY=($(compgen -f -- "$value"))
        fi
        return ;;
    /*|-*)
        local words
        words=$(_quartet_options "$tool")
        [ "${typed:0:1}" = - ] && words=${words//\//-}
        COMPREPLY=($(compgen -W "$words" -- "$typed"))
        [[ "${COMPREPLY[*]}" == *= ]] && compopt -o nospace 2>/dev/null
        return ;;
    esac
    if [ "$tool" = tabrex ] && [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "input output sql" -- "$cur"))
    fi
    COMPREPLY+=($(compgen -f -- "$cur"))
}

complete -F _quartet tabrex chartle pagepull hivewand
