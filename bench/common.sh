# Shared by bench/run and bench/turns: the Release build for measurement, the cached
# databases and the benchmark's own PostgreSQL cluster. Sourced from the repository's root.
source scripts/common.sh

ensure_packages
build build/bench-release -DCMAKE_BUILD_TYPE=Release -DKARVEL_SANITIZE=OFF -DKARVEL_BUILD_TESTS=OFF >&2
admin=$PWD/build/bench-release/src/karvel-admin
bench=$PWD/build/bench-release/bench/karvel-bench
engines=${KARVEL_BENCH_ENGINES:-sqlite postgres}

# The databases are kept per version of the generator and the reference lists only: a
# database of an older schema is upgraded when it is opened (karvel-bench does so once
# before it times anything), so a new index or upgrade does not mean generating again.
stamp=$(cat src/admin/Generator.cpp data/*.txt | sha1sum | cut -c1-10)

# PostgreSQL: a cluster of the benchmark's own in build/bench-data/postgres, kept
# between runs so that its databases are generated once, started for this run only,
# on a socket of its own, with PostgreSQL 15's default settings except the one that
# docs/shared-database.md asks of a server on solid-state storage (random_page_cost).
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
pgdir=$PWD/build/bench-data/postgres
as_cluster_owner() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop_postgres() {
    as_cluster_owner "$pgbin/pg_ctl" -D "$pgdir/data" -m fast stop >/dev/null || true
}
start_postgres() {
    if [ ! -f "$pgdir/data/PG_VERSION" ]; then
        mkdir -p "$pgdir"
        [ "$(id -u)" -ne 0 ] || chown postgres "$pgdir"
        as_cluster_owner "$pgbin/initdb" -D "$pgdir/data" -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
    fi
    as_cluster_owner "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/log" -w \
        -o "-k $pgdir -c listen_addresses='' -p 5499 -c random_page_cost=1.1" start >/dev/null
    trap stop_postgres EXIT
    export PGHOST=$pgdir PGPORT=5499 PGDATABASE=postgres
    if [ "$(id -u)" -eq 0 ]; then export PGUSER=postgres; else unset PGUSER; fi
}

sqlite_data() { # size
    local data=build/bench-data/$stamp/$1
    if [ ! -f "$data/karvel.db" ]; then
        echo "Generating $1 job seekers on SQLite..." >&2
        rm -rf "$data.partial"
        # Employers with 1-5 jobs each: about three jobs for every ten job seekers.
        "$admin" generate "$data.partial" --employees "$1" --employers $(($1 / 10)) --seed 1 >&2
        mv "$data.partial" "$data"
    fi
    echo "$data"
}

postgres_data() { # size
    local name=karvel_${stamp}_$1
    if ! psql -XAtqc "select 1 from pg_database where datname = '$name'" | grep -q 1; then
        echo "Generating $1 job seekers on PostgreSQL..." >&2
        psql -Xq -c "drop database if exists ${name}_partial" -c "create database ${name}_partial" >&2
        "$admin" init --postgres "dbname=${name}_partial" >&2
        "$admin" generate --postgres "dbname=${name}_partial" --employees "$1" --employers $(($1 / 10)) --seed 1 >&2
        # A server gathers statistics of new rows in its own time; the benchmark does not wait for it.
        psql -Xq -d "${name}_partial" -c "vacuum analyze" >&2
        psql -Xq -c "alter database ${name}_partial rename to $name" >&2
    fi
    echo "$name"
}

