// The PostgreSQL schema of the team store, one step per version, applied in
// order by PgStore::Migrate. Version 1: the tables in their own schema, the
// change notices, and the functions through which alone a team login changes
// anything (each checks the caller's role, the row versions and the document
// statuses). Version 2: all of it owned by the store's own NOLOGIN role.
// Version 3: only the store's logins connect; a change sequence; every
// argument checked as the window checks it; one rule for clashing names;
// messages that name what was done and by whom; hot tables kept small.
// Version 4: the change sequence without a row every change locks, read
// by transaction; a window's refresh in one statement; an index in the
// read's order; no notices (windows look at the sequence on a timer).
// Version 5: a status change of many rows checked and made by a few
// statements, not a few a row.
//
// A step once released never changes; a change of the schema is a new step.
#include "tools/demo/PgStore.h"

namespace qn::demo {

// Holds the SQL that builds the store and brings it up to date, each string relying on the objects
// and function bodies the earlier ones left. A request enters through a SECURITY DEFINER function,
// which checks the role of session_user, locks the named rows, compares their versions, then
// writes the rows and a line of history. A refusal or conflict is a raised exception, so
// everything the call did is rolled back with it. From the third step on, triggers also log each
// change in the changes table, from which windows learn what to reread. The strings use SET LOCAL,
// which lasts only inside a transaction block, so each must run within one.
extern const char* const kPgSchemaV1 = R"sql(
CREATE SCHEMA docmanager;
SET LOCAL search_path = docmanager, pg_temp;

CREATE TABLE meta (
  id int PRIMARY KEY CHECK (id = 1),
  application text NOT NULL,
  schema_version int NOT NULL
);
CREATE FUNCTION stamp() RETURNS text LANGUAGE sql VOLATILE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"') $$;
CREATE TABLE roles (
  login text PRIMARY KEY,
  role text NOT NULL CHECK (role IN ('author', 'checker', 'issuer', 'reader'))
);
CREATE TABLE workgroup (
  id int PRIMARY KEY CHECK (id = 1),
  name text NOT NULL
);
CREATE TABLE diagram_types (
  position int PRIMARY KEY,
  name text NOT NULL UNIQUE,
  sheet_size text NOT NULL DEFAULT ''
);
CREATE TABLE process_cases (
  id int PRIMARY KEY,
  name text NOT NULL
);
CREATE SEQUENCE set_ids;
CREATE TABLE document_sets (
  id bigint PRIMARY KEY DEFAULT nextval('set_ids'),
  server_ref text NOT NULL UNIQUE,
  name text NOT NULL,
  client_id text NOT NULL DEFAULT '',
  version bigint NOT NULL DEFAULT 1,
  changed_by text NOT NULL DEFAULT session_user,
  changed_at text NOT NULL DEFAULT stamp()
);
CREATE UNIQUE INDEX document_set_names ON document_sets (lower(name));
CREATE SEQUENCE document_ids;
CREATE TABLE documents (
  id bigint PRIMARY KEY DEFAULT nextval('document_ids'),
  server_ref text NOT NULL UNIQUE,
  set_id bigint REFERENCES document_sets (id),
  name text NOT NULL,
  revision text NOT NULL DEFAULT '',
  status int NOT NULL CHECK (status BETWEEN 1 AND 4),
  diagram_class text NOT NULL,
  sheet_size text NOT NULL,
  sheet_height double precision NOT NULL DEFAULT 0,
  sheet_width double precision NOT NULL DEFAULT 0,
  case_id int REFERENCES process_cases (id),
  read_only boolean NOT NULL DEFAULT false,
  client_id text NOT NULL DEFAULT '',
  version bigint NOT NULL DEFAULT 1,
  changed_by text NOT NULL DEFAULT session_user,
  changed_at text NOT NULL DEFAULT stamp()
);
CREATE UNIQUE INDEX document_names ON documents (coalesce(set_id, 0), lower(name));
CREATE INDEX documents_of_set ON documents (set_id);
CREATE TABLE history (
  id bigserial PRIMARY KEY,
  at text NOT NULL DEFAULT stamp(),
  action text NOT NULL,
  server_ref text NOT NULL,
  detail text NOT NULL DEFAULT '',
  login text NOT NULL DEFAULT session_user
);
CREATE INDEX history_of_row ON history (server_ref);

-- Every change to the documents or sets, by any client, is announced on
-- one channel; a listening window refreshes.
CREATE FUNCTION announce_change() RETURNS trigger LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN PERFORM pg_notify('docmanager_changes', TG_TABLE_NAME); RETURN NULL; END $$;
CREATE TRIGGER documents_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON documents
  FOR EACH STATEMENT EXECUTE FUNCTION announce_change();
CREATE TRIGGER document_sets_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON document_sets
  FOR EACH STATEMENT EXECUTE FUNCTION announce_change();

-- Refusals are SQLSTATE QN001, conflicts (the row changed since the caller
-- saw it) QN002; the message is meant for the user.
CREATE FUNCTION refuse(p_text text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN RAISE EXCEPTION USING ERRCODE = 'QN001', MESSAGE = p_text; END $$;
CREATE FUNCTION conflict(p_what text, p_deed text, p_who text, p_at text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
    RAISE EXCEPTION USING ERRCODE = 'QN002', MESSAGE = p_what || ' was ' || p_deed
      || CASE WHEN p_who <> '' THEN ' by ' || p_who ELSE '' END
      || CASE WHEN p_at <> '' THEN ' at ' || p_at ELSE '' END
      || ' since this window showed it. Nothing was changed; the window now shows the store as it is.';
  END $$;
CREATE FUNCTION name_taken(p_what text, p_who text, p_at text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
    RAISE EXCEPTION USING ERRCODE = 'QN001', MESSAGE = p_what
      || CASE WHEN p_who <> '' THEN ' (named so by ' || p_who || CASE WHEN p_at <> '' THEN ' at ' || p_at ELSE '' END || ')' ELSE '' END
      || '. Nothing was changed.';
  END $$;

-- The caller's role: the login the session was opened with, never a role
-- it set since.
CREATE FUNCTION caller_role() RETURNS text LANGUAGE sql STABLE SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$ SELECT role FROM roles WHERE login = session_user $$;
CREATE FUNCTION require_role(p_allowed text[], p_doing text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE r text;
BEGIN
  SELECT role INTO r FROM roles WHERE login = session_user;
  IF r IS NULL THEN
    PERFORM refuse(format('The login %s has no role in this store; ask its administrator for one.', session_user));
  END IF;
  IF NOT (r = ANY (p_allowed)) THEN
    PERFORM refuse(format('As %s %s you may not %s.', CASE WHEN r = 'author' THEN 'an' ELSE 'a' END, r, p_doing));
  END IF;
END $$;

CREATE FUNCTION check_name(p_name text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
  IF p_name IS NULL OR p_name = '' THEN PERFORM docmanager.refuse('A name cannot be empty.'); END IF;
  IF char_length(p_name) > 200 THEN PERFORM docmanager.refuse('A name can have at most 200 characters.'); END IF;
  IF p_name ~ '[[:cntrl:]]' THEN PERFORM docmanager.refuse('A name cannot hold control characters.'); END IF;
  IF btrim(p_name, ' ') = '' THEN PERFORM docmanager.refuse('A name cannot be only blanks.'); END IF;
END $$;

-- A row gone since the caller saw it: who deleted it and when, from the
-- history.
CREATE FUNCTION gone(p_kind text, p_ref text, p_action text) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE h record;
BEGIN
  SELECT detail, login, at INTO h FROM history WHERE server_ref = p_ref AND action = p_action ORDER BY id DESC LIMIT 1;
  IF NOT FOUND THEN PERFORM refuse(format('The %s %s does not exist.', p_kind, p_ref)); END IF;
  PERFORM conflict(format('The %s "%s"', p_kind, h.detail), 'deleted', h.login, h.at);
END $$;

-- The document locked for the change, as the caller saw it.
CREATE FUNCTION lock_document(p_ref text, p_version bigint) RETURNS documents LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  SELECT * INTO d FROM documents WHERE server_ref = p_ref FOR UPDATE;
  IF NOT FOUND THEN PERFORM gone('document', p_ref, 'Delete'); END IF;
  IF d.version <> p_version THEN PERFORM conflict(format('"%s"', d.name), 'changed', d.changed_by, d.changed_at); END IF;
  RETURN d;
END $$;
CREATE FUNCTION lock_set(p_ref text, p_version bigint) RETURNS document_sets LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets;
BEGIN
  SELECT * INTO s FROM document_sets WHERE server_ref = p_ref FOR UPDATE;
  IF NOT FOUND THEN PERFORM gone('document set', p_ref, 'Delete set'); END IF;
  IF s.version <> p_version THEN
    PERFORM conflict(format('The document set "%s"', s.name), 'changed', s.changed_by, s.changed_at);
  END IF;
  RETURN s;
END $$;

CREATE FUNCTION require_new_set_name(p_name text, p_except bigint) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE o record;
BEGIN
  PERFORM check_name(p_name);
  SELECT changed_by, changed_at INTO o FROM document_sets WHERE lower(name) = lower(p_name) AND id <> p_except;
  IF FOUND THEN PERFORM name_taken(format('There is already a document set named "%s"', p_name), o.changed_by, o.changed_at); END IF;
END $$;
CREATE FUNCTION require_new_document_name(p_set bigint, p_name text, p_except bigint) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE o record;
BEGIN
  PERFORM check_name(p_name);
  SELECT changed_by, changed_at INTO o FROM documents
    WHERE coalesce(set_id, 0) = coalesce(p_set, 0) AND lower(name) = lower(p_name) AND id <> p_except;
  IF FOUND THEN
    PERFORM name_taken(format('There is already a document named "%s"', p_name)
      || CASE WHEN p_set IS NULL THEN ' in the workgroup' ELSE ' in this set' END, o.changed_by, o.changed_at);
  END IF;
END $$;

CREATE FUNCTION create_set(p_name text, p_client_id text) RETURNS text LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_id bigint := nextval('set_ids'); v_ref text := 'S-' || v_id;
BEGIN
  PERFORM require_role(ARRAY['author'], 'create document sets');
  PERFORM require_new_set_name(p_name, 0);
  BEGIN
    INSERT INTO document_sets (id, server_ref, name, client_id) VALUES (v_id, v_ref, p_name, coalesce(p_client_id, ''));
  EXCEPTION WHEN unique_violation THEN
    -- Someone took the name while we looked: say who.
    PERFORM require_new_set_name(p_name, 0);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Create set', v_ref, p_name);
  RETURN v_ref;
END $$;

CREATE FUNCTION rename_set(p_ref text, p_version bigint, p_name text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename document sets');
  s := lock_set(p_ref, p_version);
  PERFORM require_new_set_name(p_name, s.id);
  BEGIN
    UPDATE document_sets SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = s.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_set_name(p_name, s.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename set', p_ref, p_name);
END $$;

CREATE FUNCTION delete_set(p_ref text, p_version bigint) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets; n bigint;
BEGIN
  PERFORM require_role(ARRAY['author'], 'delete document sets');
  s := lock_set(p_ref, p_version);
  SELECT count(*) INTO n FROM documents WHERE set_id = s.id;
  IF n > 0 THEN
    PERFORM refuse(format('The document set still holds %s %s. Delete them first.', n,
                          CASE WHEN n = 1 THEN 'document' ELSE 'documents' END));
  END IF;
  DELETE FROM document_sets WHERE id = s.id;
  INSERT INTO history (action, server_ref, detail) VALUES ('Delete set', p_ref, s.name);
END $$;

CREATE FUNCTION create_document(p_set_ref text, p_name text, p_class text, p_sheet text, p_height double precision,
                                p_width double precision, p_case int, p_client_id text) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_set bigint; v_id bigint; v_ref text;
BEGIN
  PERFORM require_role(ARRAY['author'], 'create documents');
  IF coalesce(p_set_ref, '') <> '' THEN
    -- The set is kept from being deleted until this commits.
    SELECT id INTO v_set FROM document_sets WHERE server_ref = p_set_ref FOR KEY SHARE;
    IF NOT FOUND THEN PERFORM gone('document set', p_set_ref, 'Delete set'); END IF;
  END IF;
  PERFORM require_new_document_name(v_set, p_name, 0);
  IF NOT EXISTS (SELECT 1 FROM diagram_types WHERE name = p_class) THEN
    PERFORM refuse(format('The diagram type "%s" is not known to this store.', p_class));
  END IF;
  IF p_case IS NOT NULL AND p_case >= 0 AND NOT EXISTS (SELECT 1 FROM process_cases WHERE id = p_case) THEN
    PERFORM refuse(format('The process case %s is not known to this store.', p_case));
  END IF;
  IF coalesce(p_sheet, '') = '' OR char_length(p_sheet) > 40 THEN PERFORM refuse('The sheet size is not valid.'); END IF;
  IF NOT (p_height >= 0 AND p_height < 1e6 AND p_width >= 0 AND p_width < 1e6) THEN
    PERFORM refuse('The sheet height or width is not valid.');
  END IF;
  v_id := nextval('document_ids');
  v_ref := 'D-' || (1000 + v_id);
  BEGIN
    INSERT INTO documents (id, server_ref, set_id, name, revision, status, diagram_class, sheet_size, sheet_height,
                           sheet_width, case_id, client_id)
      VALUES (v_id, v_ref, v_set, p_name, 'A', 1, p_class, p_sheet, p_height, p_width,
              CASE WHEN p_case >= 0 THEN p_case END, coalesce(p_client_id, ''));
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_document_name(v_set, p_name, 0);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Create', v_ref, p_name);
  RETURN v_ref;
END $$;

CREATE FUNCTION rename_document(p_ref text, p_version bigint, p_name text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename documents');
  d := lock_document(p_ref, p_version);
  IF d.read_only THEN PERFORM refuse(format('"%s" is read-only and cannot be renamed.', d.name)); END IF;
  PERFORM require_new_document_name(d.set_id, p_name, d.id);
  BEGIN
    UPDATE documents SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = d.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_document_name(d.set_id, p_name, d.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename', p_ref, d.name || ' -> ' || p_name);
END $$;

CREATE FUNCTION delete_documents(p_refs text[], p_versions bigint[]) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM require_role(ARRAY['author'], 'delete documents');
  IF coalesce(cardinality(p_refs), 0) = 0 THEN PERFORM refuse('No document is selected.'); END IF;
  -- Locked in one order, so two requests on the same rows never deadlock.
  PERFORM 1 FROM documents WHERE server_ref = ANY (p_refs) ORDER BY id FOR UPDATE;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    d := lock_document(p_refs[i], p_versions[i]);
    IF d.status = 4 THEN PERFORM refuse(format('"%s" is Issued and cannot be deleted. Nothing was deleted.', d.name)); END IF;
    IF d.read_only THEN PERFORM refuse(format('"%s" is read-only and cannot be deleted. Nothing was deleted.', d.name)); END IF;
    DELETE FROM documents WHERE id = d.id;
    INSERT INTO history (action, server_ref, detail) VALUES ('Delete', p_refs[i], d.name);
  END LOOP;
END $$;

CREATE FUNCTION status_name(p_status int) RETURNS text LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT (ARRAY['Current', 'Submitted', 'Checked', 'Issued'])[p_status] $$;

CREATE FUNCTION change_status(p_step text, p_refs text[], p_versions bigint[]) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents; v_to int;
BEGIN
  CASE p_step
    WHEN 'Submit' THEN PERFORM require_role(ARRAY['author'], 'submit documents');
    WHEN 'Check' THEN PERFORM require_role(ARRAY['checker'], 'check documents');
    WHEN 'Issue' THEN PERFORM require_role(ARRAY['issuer'], 'issue documents');
    WHEN 'Withdraw' THEN PERFORM require_role(ARRAY['author', 'checker', 'issuer'], 'withdraw documents');
    ELSE PERFORM refuse(format('There is no status step %s.', p_step));
  END CASE;
  IF coalesce(cardinality(p_refs), 0) = 0 THEN PERFORM refuse('No document is selected.'); END IF;
  PERFORM 1 FROM documents WHERE server_ref = ANY (p_refs) ORDER BY id FOR UPDATE;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    d := lock_document(p_refs[i], p_versions[i]);
    v_to := CASE
      WHEN p_step = 'Submit' AND d.status = 1 THEN 2
      WHEN p_step = 'Check' AND d.status = 2 THEN 3
      WHEN p_step = 'Issue' AND d.status = 3 THEN 4
      WHEN p_step = 'Withdraw' AND d.status IN (2, 3) THEN 1 END;
    IF v_to IS NULL THEN
      PERFORM refuse(format('"%s" is %s: %s does not apply to it. No status was changed.', d.name,
                            status_name(d.status), p_step));
    END IF;
    IF p_step = 'Submit' AND d.read_only THEN
      PERFORM refuse(format('"%s" is read-only and cannot be submitted. No status was changed.', d.name));
    END IF;
    UPDATE documents SET status = v_to, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = d.id;
    INSERT INTO history (action, server_ref, detail)
      VALUES (p_step, p_refs[i], status_name(d.status) || ' -> ' || status_name(v_to));
  END LOOP;
END $$;

CREATE FUNCTION record(p_action text, p_refs text[]) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_name text;
BEGIN
  PERFORM require_role(ARRAY['author', 'checker', 'issuer', 'reader'], 'open, print or publish documents');
  IF p_action NOT IN ('Open', 'Print', 'Publish') THEN PERFORM refuse(format('There is no action %s.', p_action)); END IF;
  IF coalesce(cardinality(p_refs), 0) = 0 THEN PERFORM refuse('No document is selected.'); END IF;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    SELECT name INTO v_name FROM documents WHERE server_ref = p_refs[i];
    IF NOT FOUND THEN PERFORM gone('document', p_refs[i], 'Delete'); END IF;
    INSERT INTO history (action, server_ref, detail) VALUES (p_action, p_refs[i], v_name);
  END LOOP;
END $$;

-- Nobody but the owner reaches a table or function unless granted a role.
REVOKE ALL ON SCHEMA docmanager FROM PUBLIC;
REVOKE ALL ON ALL TABLES IN SCHEMA docmanager FROM PUBLIC;
REVOKE ALL ON ALL SEQUENCES IN SCHEMA docmanager FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA docmanager FROM PUBLIC;
)sql";

// The SECURITY DEFINER functions run with their owner's rights. Owned by
// the login that created the store they would run as that login, a
// superuser perhaps; owned by a role of the store's own, which may not log in
// and owns nothing else, they can do no more than the store itself. The
// role's name is docmanager.owner of this transaction; PgStore made it and
// made the migrating login a member.
extern const char* const kPgSchemaV2 = R"sql(
DO $$
DECLARE
  o text := current_setting('docmanager.owner');
  r record;
BEGIN
  -- A schema's new owner needs the right to create schemas in the
  -- database, for this moment only.
  EXECUTE format('GRANT CREATE ON DATABASE %I TO %I', current_database(), o);
  EXECUTE format('ALTER SCHEMA docmanager OWNER TO %I', o);
  EXECUTE format('REVOKE CREATE ON DATABASE %I FROM %I', current_database(), o);
  -- Tables take their indexes, row types and column sequences with them.
  FOR r IN SELECT c.oid::regclass AS name, c.relkind FROM pg_class c
           WHERE c.relnamespace = 'docmanager'::regnamespace AND c.relkind IN ('r', 'S')
             AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid
                             AND d.refclassid = 'pg_class'::regclass AND d.deptype IN ('a', 'i'))
  LOOP
    EXECUTE format('ALTER %s %s OWNER TO %I', CASE r.relkind WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, r.name, o);
  END LOOP;
  FOR r IN SELECT p.oid::regprocedure AS name FROM pg_proc p WHERE p.pronamespace = 'docmanager'::regnamespace LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', r.name, o);
  END LOOP;
END $$;
)sql";

// Run by the store's administrator; the database's CONNECT right is the
// database owner's to take from PUBLIC, so it runs as that owner (or a
// superuser) while anyone still may connect. The rest runs as the store's
// owner role, so everything it makes is the role's.
extern const char* const kPgSchemaV3 = R"sql(
SET LOCAL search_path = docmanager, pg_temp;
DO $$
DECLARE
  o text := (SELECT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner WHERE n.nspname = 'docmanager');
  db record;
  l record;
BEGIN
  SELECT d.datname, r.rolname AS owner,
         pg_has_role(session_user, d.datdba, 'USAGE') OR (SELECT rolsuper FROM pg_roles WHERE rolname = session_user) AS may
    INTO db FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba WHERE d.datname = current_database();
  IF has_database_privilege('public', current_database(), 'CONNECT')
     OR has_database_privilege('public', current_database(), 'TEMPORARY') THEN
    IF NOT db.may THEN
      RAISE EXCEPTION USING ERRCODE = 'QN004', MESSAGE = format(
        'Any login of the server may still connect to the database %s. Its owner, %s, opens the store once to close it'
        || ' (or runs: REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC; GRANT CONNECT ON DATABASE %I TO %I'
        || ' WITH GRANT OPTION).', db.datname, db.owner, db.datname, db.datname, o);
    END IF;
    EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
  END IF;
  IF db.may THEN
    -- The store's role gives CONNECT to the logins it gives a role.
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I WITH GRANT OPTION', current_database(), o);
  END IF;
  -- Whatever a later step makes is closed until granted.
  EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE %I REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC', o);
  EXECUTE format('ALTER DEFAULT PRIVILEGES FOR ROLE %I REVOKE USAGE ON TYPES FROM PUBLIC', o);
  EXECUTE format('SET LOCAL ROLE %I', o);
  -- Logins that already hold a role keep connecting (granted by the
  -- store's role, which takes it back on --revoke).
  IF db.may THEN
    FOR l IN SELECT login FROM docmanager.roles WHERE EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login AND rolcanlogin) LOOP
      EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), l.login);
    END LOOP;
  END IF;
END $$;

-- Hot tables: a status step or a rename rewrites its row, so pages keep
-- room for the new version beside the old (an update on the same page that
-- touches no indexed column needs no index entry), and autovacuum comes
-- after a small share of dead rows rather than a fifth of the table.
ALTER TABLE documents SET (fillfactor = 80, autovacuum_vacuum_scale_factor = 0.02, autovacuum_vacuum_threshold = 200,
                           autovacuum_analyze_scale_factor = 0.05);
ALTER TABLE document_sets SET (fillfactor = 80, autovacuum_vacuum_scale_factor = 0.02, autovacuum_vacuum_threshold = 50);

-- One rule for clashing names on both engines: equal full Unicode
-- lowercase (ICU, root locale), whatever the database's own locale. Rows
-- that clash under it but did not before are renamed "name (2)", ... and
-- the history says so: nothing is lost.
DO $$
DECLARE r record; n int; candidate text;
BEGIN
  FOR r IN SELECT d.id, d.server_ref, d.name, coalesce(d.set_id, 0) AS s FROM documents d
           WHERE EXISTS (SELECT 1 FROM documents o WHERE coalesce(o.set_id, 0) = coalesce(d.set_id, 0) AND o.id < d.id
                         AND lower(o.name COLLATE "und-x-icu") = lower(d.name COLLATE "und-x-icu")) ORDER BY d.id LOOP
    n := 2;
    LOOP
      candidate := r.name || ' (' || n || ')';
      EXIT WHEN NOT EXISTS (SELECT 1 FROM documents WHERE coalesce(set_id, 0) = r.s
                            AND lower(name COLLATE "und-x-icu") = lower(candidate COLLATE "und-x-icu"));
      n := n + 1;
    END LOOP;
    UPDATE documents SET name = candidate, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = r.id;
    INSERT INTO history (action, server_ref, detail) VALUES ('Rename', r.server_ref, r.name || ' -> ' || candidate);
  END LOOP;
  FOR r IN SELECT d.id, d.server_ref, d.name FROM document_sets d
           WHERE EXISTS (SELECT 1 FROM document_sets o WHERE o.id < d.id
                         AND lower(o.name COLLATE "und-x-icu") = lower(d.name COLLATE "und-x-icu")) ORDER BY d.id LOOP
    n := 2;
    LOOP
      candidate := r.name || ' (' || n || ')';
      EXIT WHEN NOT EXISTS (SELECT 1 FROM document_sets WHERE lower(name COLLATE "und-x-icu") = lower(candidate COLLATE "und-x-icu"));
      n := n + 1;
    END LOOP;
    UPDATE document_sets SET name = candidate, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = r.id;
    INSERT INTO history (action, server_ref, detail) VALUES ('Rename set', r.server_ref, r.name || ' -> ' || candidate);
  END LOOP;
END $$;
-- The unique indexes follow the rule; the ones by lower(name) stay for
-- the order the windows read in.
DROP INDEX document_names;
CREATE INDEX document_names ON documents (coalesce(set_id, 0), lower(name));
CREATE UNIQUE INDEX document_name_keys ON documents (coalesce(set_id, 0), lower(name COLLATE "und-x-icu"));
DROP INDEX document_set_names;
CREATE INDEX document_set_names ON document_sets (lower(name));
CREATE UNIQUE INDEX document_set_name_keys ON document_sets (lower(name COLLATE "und-x-icu"));

-- The change sequence: every change to a document, a set or a role gets the
-- next position, in commit order (the counter's row is locked until the
-- change commits, so no later position commits before an earlier one).
-- Only these triggers write it; logins may read it.
CREATE TABLE change_counter (
  id int PRIMARY KEY CHECK (id = 1),
  pos bigint NOT NULL
) WITH (fillfactor = 10, autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 1000);
INSERT INTO change_counter VALUES (1, 0);
CREATE TABLE changes (
  pos bigint PRIMARY KEY,
  kind text NOT NULL,  -- document, set, role, store
  ref text NOT NULL,
  backend int NOT NULL DEFAULT pg_backend_pid()
) WITH (autovacuum_vacuum_scale_factor = 0.05);
CREATE FUNCTION note(p_kind text, p_ref text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE p bigint;
BEGIN
  UPDATE change_counter SET pos = pos + 1 WHERE id = 1 RETURNING pos INTO p;
  INSERT INTO changes (pos, kind, ref) VALUES (p, p_kind, coalesce(p_ref, ''));
  IF p % 1000 = 0 THEN DELETE FROM changes WHERE pos <= p - 10000; END IF;
END $$;
CREATE FUNCTION note_row() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$ BEGIN
  PERFORM note(TG_ARGV[0], CASE WHEN TG_OP = 'DELETE' THEN to_jsonb(OLD) ELSE to_jsonb(NEW) END ->> TG_ARGV[1]);
  RETURN NULL;
END $$;
CREATE FUNCTION note_store() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$ BEGIN PERFORM note('store', TG_TABLE_NAME); RETURN NULL; END $$;
CREATE TRIGGER documents_noted AFTER INSERT OR UPDATE OR DELETE ON documents
  FOR EACH ROW EXECUTE FUNCTION note_row('document', 'server_ref');
CREATE TRIGGER document_sets_noted AFTER INSERT OR UPDATE OR DELETE ON document_sets
  FOR EACH ROW EXECUTE FUNCTION note_row('set', 'server_ref');
CREATE TRIGGER roles_noted AFTER INSERT OR UPDATE OR DELETE ON roles
  FOR EACH ROW EXECUTE FUNCTION note_row('role', 'login');
CREATE TRIGGER roles_changed AFTER INSERT OR UPDATE OR DELETE ON roles
  FOR EACH STATEMENT EXECUTE FUNCTION announce_change();
CREATE TRIGGER documents_truncated AFTER TRUNCATE ON documents FOR EACH STATEMENT EXECUTE FUNCTION note_store();
CREATE TRIGGER document_sets_truncated AFTER TRUNCATE ON document_sets FOR EACH STATEMENT EXECUTE FUNCTION note_store();
CREATE TRIGGER workgroup_noted AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON workgroup
  FOR EACH STATEMENT EXECUTE FUNCTION note_store();
CREATE TRIGGER diagram_types_noted AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON diagram_types
  FOR EACH STATEMENT EXECUTE FUNCTION note_store();
CREATE TRIGGER process_cases_noted AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON process_cases
  FOR EACH STATEMENT EXECUTE FUNCTION note_store();
CREATE TRIGGER workgroup_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON workgroup
  FOR EACH STATEMENT EXECUTE FUNCTION announce_change();
-- What a window reads of it: where it stands, the oldest position kept,
-- and whether anyone but this session changed anything since a position.
CREATE FUNCTION change_state(p_since bigint, OUT pos bigint, OUT oldest bigint, OUT others boolean)
  LANGUAGE sql STABLE SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$ SELECT c.pos, (SELECT min(pos) FROM changes),
               EXISTS (SELECT 1 FROM changes WHERE changes.pos > p_since AND backend <> pg_backend_pid())
        FROM change_counter c $$;

-- The texts a request carries, checked as the window checks them: not
-- empty (unless p_empty), at most p_max characters, no control characters
-- (C0, DEL, C1), no noncharacters, not only blanks (white space and the
-- invisible characters). p_what begins the reason: 'A name'.
CREATE FUNCTION check_text(p_text text, p_what text, p_max int, p_empty boolean) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
  IF p_text IS NULL OR p_text = '' THEN
    IF p_empty THEN RETURN; END IF;
    PERFORM docmanager.refuse(p_what || ' cannot be empty.');
  END IF;
  IF char_length(p_text) > p_max THEN PERFORM docmanager.refuse(format('%s can have at most %s characters.', p_what, p_max)); END IF;
  IF p_text ~ '[\u0001-\u001F\u007F-\u009F]' THEN PERFORM docmanager.refuse(p_what || ' cannot hold control characters.'); END IF;
  IF p_text ~ '[\uFDD0-\uFDEF\uFFFE\uFFFF\U0001FFFE\U0001FFFF\U0002FFFE\U0002FFFF\U0003FFFE\U0003FFFF\U0004FFFE\U0004FFFF\U0005FFFE\U0005FFFF\U0006FFFE\U0006FFFF\U0007FFFE\U0007FFFF\U0008FFFE\U0008FFFF\U0009FFFE\U0009FFFF\U000AFFFE\U000AFFFF\U000BFFFE\U000BFFFF\U000CFFFE\U000CFFFF\U000DFFFE\U000DFFFF\U000EFFFE\U000EFFFF\U000FFFFE\U000FFFFF\U0010FFFE\U0010FFFF]' THEN
    PERFORM docmanager.refuse(p_what || ' cannot hold noncharacters (such as U+FFFE or U+FFFF).');
  END IF;
  IF p_text ~ '^[\u0020\u00A0\u00AD\u034F\u061C\u115F-\u1160\u1680\u17B4-\u17B5\u180B-\u180F\u2000-\u200F\u2028-\u202F\u205F-\u206F\u3000\u3164\uFE00-\uFE0F\uFEFF\uFFA0\uFFF0-\uFFF8\U0001BCA0-\U0001BCA3\U0001D173-\U0001D17A\U000E0000-\U000E0FFF]*$' THEN
    PERFORM docmanager.refuse(p_what || ' cannot be only blanks.');
  END IF;
END $$;
CREATE OR REPLACE FUNCTION check_name(p_name text) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN PERFORM docmanager.check_text(p_name, 'A name', 200, false); END $$;
-- A row version the window was shown: every request names one.
CREATE FUNCTION check_version(p_version bigint) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
  IF p_version IS NULL THEN PERFORM docmanager.refuse('The request names no row version. Nothing was changed.'); END IF;
END $$;
-- The rows of one request: as many versions as references, none missing,
-- each row once, and no more than a window sends.
CREATE FUNCTION check_rows(p_refs text[], p_versions bigint[], p_with_versions boolean) RETURNS void LANGUAGE plpgsql
  SET search_path = pg_catalog, pg_temp
  AS $$ BEGIN
  IF coalesce(cardinality(p_refs), 0) = 0 THEN PERFORM docmanager.refuse('No document is selected.'); END IF;
  IF cardinality(p_refs) > 100000 THEN
    PERFORM docmanager.refuse('A request can name at most 100000 documents. Nothing was changed.');
  END IF;
  -- Nested, as SQL need not test the terms of an OR in order (and
  -- array_position takes one dimension only).
  IF array_ndims(p_refs) <> 1 THEN
    PERFORM docmanager.refuse('The request names a document without its reference. Nothing was changed.');
  ELSIF array_position(p_refs, NULL) IS NOT NULL THEN
    PERFORM docmanager.refuse('The request names a document without its reference. Nothing was changed.');
  END IF;
  IF p_with_versions THEN
    IF p_versions IS NULL OR array_ndims(p_versions) IS DISTINCT FROM 1 THEN
      PERFORM docmanager.refuse('The request names no row version for each document. Nothing was changed.');
    ELSIF cardinality(p_versions) <> cardinality(p_refs) OR array_position(p_versions, NULL) IS NOT NULL THEN
      PERFORM docmanager.refuse('The request names no row version for each document. Nothing was changed.');
    END IF;
  END IF;
  IF (SELECT count(DISTINCT r) FROM unnest(p_refs) AS r) <> cardinality(p_refs) THEN
    PERFORM docmanager.refuse('The request names a document more than once. Nothing was changed.');
  END IF;
END $$;

-- Times in messages are the stamps the store keeps (UTC, ISO 8601); the
-- client shows them in the user's local time.
-- A name taken by another row: what gave it that name, by whom and when
-- (its creation or its last rename; a row of the sample says neither).
CREATE OR REPLACE FUNCTION name_taken(p_what text, p_ref text) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE h record;
BEGIN
  SELECT action, login, at INTO h FROM history
    WHERE server_ref = p_ref AND action IN ('Create', 'Rename', 'Create set', 'Rename set') ORDER BY id DESC LIMIT 1;
  RAISE EXCEPTION USING ERRCODE = 'QN001', MESSAGE = p_what
    || CASE WHEN FOUND THEN ' (' || CASE WHEN h.action LIKE 'Create%' THEN 'created' ELSE 'renamed so' END
            || ' by ' || h.login || ' at ' || h.at || ')' ELSE '' END
    || '. Nothing was changed.';
END $$;

-- A row gone since the caller saw it: by whom and when, under the name it
-- had, from the history.
CREATE OR REPLACE FUNCTION gone(p_kind text, p_ref text, p_action text) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE h record;
BEGIN
  SELECT detail, login, at INTO h FROM history WHERE server_ref = p_ref AND action = p_action ORDER BY id DESC LIMIT 1;
  IF NOT FOUND THEN
    -- Never here, or deleted past the store's functions: no name to tell.
    PERFORM refuse(format('The %s is not in the store (any more). Nothing was changed.', p_kind));
  END IF;
  PERFORM conflict(format('The %s "%s"', p_kind, h.detail), 'deleted', h.login, h.at);
END $$;

CREATE OR REPLACE FUNCTION lock_document(p_ref text, p_version bigint) RETURNS documents LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM check_version(p_version);
  SELECT * INTO d FROM documents WHERE server_ref = p_ref FOR UPDATE;
  IF NOT FOUND THEN PERFORM gone('document', p_ref, 'Delete'); END IF;
  IF d.version <> p_version THEN PERFORM conflict(format('"%s"', d.name), 'changed', d.changed_by, d.changed_at); END IF;
  RETURN d;
END $$;
CREATE OR REPLACE FUNCTION lock_set(p_ref text, p_version bigint) RETURNS document_sets LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets;
BEGIN
  PERFORM check_version(p_version);
  SELECT * INTO s FROM document_sets WHERE server_ref = p_ref FOR UPDATE;
  IF NOT FOUND THEN PERFORM gone('document set', p_ref, 'Delete set'); END IF;
  IF s.version <> p_version THEN
    PERFORM conflict(format('The document set "%s"', s.name), 'changed', s.changed_by, s.changed_at);
  END IF;
  RETURN s;
END $$;

CREATE OR REPLACE FUNCTION require_new_set_name(p_name text, p_except bigint) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE o text;
BEGIN
  PERFORM check_name(p_name);
  SELECT server_ref INTO o FROM document_sets
    WHERE lower(name COLLATE "und-x-icu") = lower(p_name COLLATE "und-x-icu") AND id <> p_except;
  IF FOUND THEN PERFORM name_taken(format('There is already a document set named "%s"', p_name), o); END IF;
END $$;
CREATE OR REPLACE FUNCTION require_new_document_name(p_set bigint, p_name text, p_except bigint) RETURNS void LANGUAGE plpgsql
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE o text;
BEGIN
  PERFORM check_name(p_name);
  SELECT server_ref INTO o FROM documents
    WHERE coalesce(set_id, 0) = coalesce(p_set, 0) AND lower(name COLLATE "und-x-icu") = lower(p_name COLLATE "und-x-icu")
      AND id <> p_except;
  IF FOUND THEN
    PERFORM name_taken(format('There is already a document named "%s"', p_name)
      || CASE WHEN p_set IS NULL THEN ' in the workgroup' ELSE ' in this set' END, o);
  END IF;
END $$;
DROP FUNCTION name_taken(text, text, text);

-- The caller's role first, so a login without one learns nothing of the
-- store; a login without a role is told with QN003.
CREATE OR REPLACE FUNCTION require_role(p_allowed text[], p_doing text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE r text;
BEGIN
  SELECT role INTO r FROM roles WHERE login = session_user;
  IF r IS NULL THEN
    RAISE EXCEPTION USING ERRCODE = 'QN003',
      MESSAGE = format('The login %s has no role in this store; ask its administrator for one.', session_user);
  END IF;
  IF NOT (r = ANY (p_allowed)) THEN
    PERFORM refuse(format('As %s %s you may not %s.', CASE WHEN r = 'author' THEN 'an' ELSE 'a' END, r, p_doing));
  END IF;
END $$;

CREATE OR REPLACE FUNCTION create_set(p_name text, p_client_id text) RETURNS text LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_id bigint; v_ref text;
BEGIN
  PERFORM require_role(ARRAY['author'], 'create document sets');
  PERFORM require_new_set_name(p_name, 0);
  PERFORM check_text(p_client_id, 'A client id', 200, true);
  v_id := nextval('set_ids');
  v_ref := 'S-' || v_id;
  BEGIN
    INSERT INTO document_sets (id, server_ref, name, client_id) VALUES (v_id, v_ref, p_name, coalesce(p_client_id, ''));
  EXCEPTION WHEN unique_violation THEN
    -- Someone took the name while we looked: say who.
    PERFORM require_new_set_name(p_name, 0);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Create set', v_ref, p_name);
  RETURN v_ref;
END $$;

CREATE OR REPLACE FUNCTION rename_set(p_ref text, p_version bigint, p_name text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename document sets');
  s := lock_set(p_ref, p_version);
  PERFORM check_name(p_name);
  -- The name as it was: nothing to do, nothing to record.
  IF s.name = p_name THEN RETURN; END IF;
  PERFORM require_new_set_name(p_name, s.id);
  BEGIN
    UPDATE document_sets SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = s.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_set_name(p_name, s.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename set', p_ref, p_name);
END $$;

CREATE OR REPLACE FUNCTION delete_set(p_ref text, p_version bigint) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets; n bigint;
BEGIN
  PERFORM require_role(ARRAY['author'], 'delete document sets');
  s := lock_set(p_ref, p_version);
  SELECT count(*) INTO n FROM documents WHERE set_id = s.id;
  IF n > 0 THEN
    PERFORM refuse(format('The document set still holds %s %s. Delete them first.', n,
                          CASE WHEN n = 1 THEN 'document' ELSE 'documents' END));
  END IF;
  DELETE FROM document_sets WHERE id = s.id;
  INSERT INTO history (action, server_ref, detail) VALUES ('Delete set', p_ref, s.name);
END $$;

CREATE OR REPLACE FUNCTION create_document(p_set_ref text, p_name text, p_class text, p_sheet text,
                                           p_height double precision, p_width double precision, p_case int,
                                           p_client_id text) RETURNS text
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_set bigint; v_id bigint; v_ref text;
BEGIN
  PERFORM require_role(ARRAY['author'], 'create documents');
  IF coalesce(p_set_ref, '') <> '' THEN
    -- The set is kept from being deleted until this commits.
    SELECT id INTO v_set FROM document_sets WHERE server_ref = p_set_ref FOR KEY SHARE;
    IF NOT FOUND THEN PERFORM gone('document set', p_set_ref, 'Delete set'); END IF;
  END IF;
  PERFORM require_new_document_name(v_set, p_name, 0);
  IF p_class IS NULL OR NOT EXISTS (SELECT 1 FROM diagram_types WHERE name = p_class) THEN
    PERFORM refuse(format('The diagram type "%s" is not known to this store.', coalesce(p_class, '')));
  END IF;
  IF p_case IS NOT NULL AND p_case >= 0 AND NOT EXISTS (SELECT 1 FROM process_cases WHERE id = p_case) THEN
    PERFORM refuse(format('The process case %s is not known to this store.', p_case));
  END IF;
  PERFORM check_text(p_sheet, 'A sheet size', 40, false);
  IF p_height IS NULL OR p_width IS NULL OR NOT (p_height >= 0 AND p_height < 1e6 AND p_width >= 0 AND p_width < 1e6) THEN
    PERFORM refuse('The sheet height or width is not valid.');
  END IF;
  PERFORM check_text(p_client_id, 'A client id', 200, true);
  v_id := nextval('document_ids');
  v_ref := 'D-' || (1000 + v_id);
  BEGIN
    INSERT INTO documents (id, server_ref, set_id, name, revision, status, diagram_class, sheet_size, sheet_height,
                           sheet_width, case_id, client_id)
      VALUES (v_id, v_ref, v_set, p_name, 'A', 1, p_class, p_sheet, p_height, p_width,
              CASE WHEN p_case >= 0 THEN p_case END, coalesce(p_client_id, ''));
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_document_name(v_set, p_name, 0);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Create', v_ref, p_name);
  RETURN v_ref;
END $$;

CREATE OR REPLACE FUNCTION rename_document(p_ref text, p_version bigint, p_name text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename documents');
  d := lock_document(p_ref, p_version);
  PERFORM check_name(p_name);
  IF d.name = p_name THEN RETURN; END IF;
  IF d.read_only THEN PERFORM refuse(format('"%s" is read-only and cannot be renamed.', d.name)); END IF;
  PERFORM require_new_document_name(d.set_id, p_name, d.id);
  BEGIN
    UPDATE documents SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = d.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_document_name(d.set_id, p_name, d.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename', p_ref, d.name || ' -> ' || p_name);
END $$;

CREATE OR REPLACE FUNCTION delete_documents(p_refs text[], p_versions bigint[]) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM require_role(ARRAY['author'], 'delete documents');
  PERFORM check_rows(p_refs, p_versions, true);
  -- Locked in one order, so two requests on the same rows never deadlock.
  PERFORM 1 FROM documents WHERE server_ref = ANY (p_refs) ORDER BY id FOR UPDATE;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    d := lock_document(p_refs[i], p_versions[i]);
    IF d.status = 4 THEN PERFORM refuse(format('"%s" is Issued and cannot be deleted. Nothing was deleted.', d.name)); END IF;
    IF d.read_only THEN PERFORM refuse(format('"%s" is read-only and cannot be deleted. Nothing was deleted.', d.name)); END IF;
    DELETE FROM documents WHERE id = d.id;
    INSERT INTO history (action, server_ref, detail) VALUES ('Delete', p_refs[i], d.name);
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION change_status(p_step text, p_refs text[], p_versions bigint[]) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents; v_to int;
BEGIN
  CASE p_step
    WHEN 'Submit' THEN PERFORM require_role(ARRAY['author'], 'submit documents');
    WHEN 'Check' THEN PERFORM require_role(ARRAY['checker'], 'check documents');
    WHEN 'Issue' THEN PERFORM require_role(ARRAY['issuer'], 'issue documents');
    WHEN 'Withdraw' THEN PERFORM require_role(ARRAY['author', 'checker', 'issuer'], 'withdraw documents');
    ELSE
      PERFORM require_role(ARRAY['author', 'checker', 'issuer', 'reader'], 'change statuses');
      PERFORM refuse('There is no such status step (Submit, Check, Issue or Withdraw).');
  END CASE;
  PERFORM check_rows(p_refs, p_versions, true);
  PERFORM 1 FROM documents WHERE server_ref = ANY (p_refs) ORDER BY id FOR UPDATE;
  FOR i IN 1 .. cardinality(p_refs) LOOP
    d := lock_document(p_refs[i], p_versions[i]);
    v_to := CASE
      WHEN p_step = 'Submit' AND d.status = 1 THEN 2
      WHEN p_step = 'Check' AND d.status = 2 THEN 3
      WHEN p_step = 'Issue' AND d.status = 3 THEN 4
      WHEN p_step = 'Withdraw' AND d.status IN (2, 3) THEN 1 END;
    IF v_to IS NULL THEN
      PERFORM refuse(format('"%s" is %s: %s does not apply to it. No status was changed.', d.name,
                            status_name(d.status), p_step));
    END IF;
    IF p_step = 'Submit' AND d.read_only THEN
      PERFORM refuse(format('"%s" is read-only and cannot be submitted. No status was changed.', d.name));
    END IF;
    UPDATE documents SET status = v_to, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = d.id;
    INSERT INTO history (action, server_ref, detail)
      VALUES (p_step, p_refs[i], status_name(d.status) || ' -> ' || status_name(v_to));
  END LOOP;
END $$;

-- Open, print and publish: rows of the history for documents that are in
-- the store, each named once, as many as a window can select.
CREATE OR REPLACE FUNCTION record(p_action text, p_refs text[]) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE v_name text;
BEGIN
  PERFORM require_role(ARRAY['author', 'checker', 'issuer', 'reader'], 'open, print or publish documents');
  IF p_action IS NULL OR p_action NOT IN ('Open', 'Print', 'Publish') THEN
    PERFORM refuse('There is no such action (Open, Print or Publish).');
  END IF;
  PERFORM check_rows(p_refs, NULL, false);
  FOR i IN 1 .. cardinality(p_refs) LOOP
    SELECT name INTO v_name FROM documents WHERE server_ref = p_refs[i];
    IF NOT FOUND THEN PERFORM gone('document', p_refs[i], 'Delete'); END IF;
    INSERT INTO history (action, server_ref, detail) VALUES (p_action, p_refs[i], v_name);
  END LOOP;
END $$;

REVOKE ALL ON change_counter, changes FROM PUBLIC;
REVOKE ALL ON FUNCTION note(text, text), note_row(), note_store(), change_state(bigint), check_text(text, text, int, boolean),
  check_version(bigint), check_rows(text[], bigint[], boolean), name_taken(text, text) FROM PUBLIC;
-- Logins that hold a role read the sequence too.
DO $$
DECLARE l record;
BEGIN
  FOR l IN SELECT login FROM docmanager.roles WHERE EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login) LOOP
    EXECUTE format('GRANT SELECT ON docmanager.change_counter, docmanager.changes TO %I', l.login);
    EXECUTE format('GRANT EXECUTE ON FUNCTION docmanager.change_state(bigint) TO %I', l.login);
  END LOOP;
END $$;
RESET ROLE;
)sql";

// The setval must precede the drop of change_counter, whose position it carries on: a counter at
// 41 makes 42 the next position. In note, position 12000 deletes positions up to 2000 and raises
// the horizon past the newest transaction deleted; when nothing is deleted, greatest ignores the
// NULL and the horizon stays. A kept snapshot splits the unseen changes in two: transactions from
// its xmax on, and those listed as open in it. changes_since reads at most p_most + 1 changes:
// with p_most 500, a count of 501 means too many, and a single row without any change comes back.
extern const char* const kPgSchemaV4 = R"sql(
SET LOCAL search_path = docmanager, pg_temp;
DO $$ BEGIN
  EXECUTE format('SET LOCAL ROLE %I',
    (SELECT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner WHERE n.nspname = 'docmanager'));
END $$;

-- Reads go in the order (folder, lower-case name, id): one index in that
-- order gives the whole read, a row's place (the row after it) in one
-- step, and a window's first screen, without sorting what it scans.
CREATE INDEX document_order ON documents (coalesce(set_id, 0), lower(name), id);
DROP INDEX document_names;

-- Positions of the change sequence come from a sequence, so a change waits
-- for no other (the counter row every change updated held each writer
-- until the one before had committed). Positions are taken as changes are
-- made, not as they commit, so a reader does not go by them: each change
-- also records its transaction, and a reader stands at a transaction id
-- (change_position): every change it has not seen was made by that
-- transaction or a later one, whatever its position.
CREATE SEQUENCE change_positions;
SELECT setval('change_positions', (SELECT pos FROM change_counter WHERE id = 1) + 1, false);
DROP FUNCTION change_state(bigint);
DROP TABLE change_counter;
-- The changes kept from before carry no transaction: they are older than
-- any reader of this step.
ALTER TABLE changes ADD COLUMN xid bigint NOT NULL DEFAULT 0;
ALTER TABLE changes ALTER COLUMN xid SET DEFAULT pg_current_xact_id()::text::bigint;
CREATE INDEX changes_by_transaction ON changes (xid);
-- Readers that stand before this forgot what was pruned.
CREATE TABLE change_horizon (
  id int PRIMARY KEY CHECK (id = 1),
  below bigint NOT NULL
);
INSERT INTO change_horizon VALUES (1, 1);
CREATE OR REPLACE FUNCTION note(p_kind text, p_ref text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE p bigint := nextval('change_positions');
BEGIN
  INSERT INTO changes (pos, kind, ref) VALUES (p, p_kind, coalesce(p_ref, ''));
  -- The last 10,000 are kept; what goes is remembered as a horizon (its
  -- row is updated once every thousand changes).
  IF p % 1000 = 0 THEN
    WITH gone AS (DELETE FROM changes WHERE pos <= p - 10000 RETURNING xid)
    UPDATE change_horizon SET below = greatest(below, (SELECT max(xid) + 1 FROM gone)) WHERE id = 1;
  END IF;
END $$;

-- Where a reader stands after this statement's snapshot: the oldest
-- transaction still open, or past the newest change when that is older.
-- A reader that also keeps the snapshot itself later reads only the
-- changes it did not show: those of the transactions open then, and of
-- those begun after.
CREATE FUNCTION change_position() RETURNS bigint LANGUAGE sql STABLE SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$ SELECT least(pg_snapshot_xmin(pg_current_snapshot())::text::bigint,
                     coalesce((SELECT max(xid) FROM changes), 0) + 1) $$;
-- What a window asks each time it looks, from where it stood (and the
-- snapshot it had there, when it kept it): where it stands now and with
-- which snapshot, whether what it stood at was forgotten (pruned, or not
-- this store's), whether anyone changed anything since but the
-- transactions it names as its own, and whether a role or the whole store
-- changed. In PL/pgSQL, so that the server process keeps its plans, a
-- pooler's shared ones too.
CREATE FUNCTION change_state(p_since bigint, p_snapshot text, p_own bigint[],
                             OUT pos bigint, OUT snapshot text, OUT forgotten boolean, OUT others boolean,
                             OUT roles boolean)
  LANGUAGE plpgsql STABLE SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE
  s pg_snapshot := pg_current_snapshot();
  lo bigint := p_since;
  v_open bigint[] := '{}';
BEGIN
  pos := least(pg_snapshot_xmin(s)::text::bigint, coalesce((SELECT max(xid) FROM changes), 0) + 1);
  snapshot := s::text;
  forgotten := p_since IS NULL OR p_since < (SELECT below FROM change_horizon WHERE id = 1)
               OR p_since > pg_snapshot_xmax(s)::text::bigint;
  IF forgotten THEN
    others := true;
    roles := true;
    RETURN;
  END IF;
  IF p_snapshot IS NOT NULL THEN
    lo := pg_snapshot_xmax(p_snapshot::pg_snapshot)::text::bigint;
    v_open := ARRAY(SELECT x::text::bigint FROM pg_snapshot_xip(p_snapshot::pg_snapshot) x);
  END IF;
  -- Both bounds given, so that a plan kept for any values still steps
  -- along the index (no change visible now has a later transaction).
  others := EXISTS (SELECT 1 FROM changes WHERE xid BETWEEN lo AND pg_snapshot_xmax(s)::text::bigint
                                             AND xid <> ALL (coalesce(p_own, '{}')))
            OR EXISTS (SELECT 1 FROM changes WHERE xid = ANY (v_open) AND xid <> ALL (coalesce(p_own, '{}')));
  roles := EXISTS (SELECT 1 FROM changes WHERE xid BETWEEN lo AND pg_snapshot_xmax(s)::text::bigint
                                            AND kind IN ('role', 'store'))
           OR EXISTS (SELECT 1 FROM changes WHERE xid = ANY (v_open) AND kind IN ('role', 'store'));
END $$;
-- A window's refresh in one statement of one snapshot: where it stands
-- now as above (in every row), at most p_most changes it has not seen
-- (their count in every row; each row named once), and for a document
-- its columns as the window reads them and the row after it in the read's
-- order (NULL columns: deleted).
CREATE FUNCTION changes_since(p_since bigint, p_snapshot text, p_most int)
  RETURNS TABLE (o_ref text, o_set_ref text, o_name text, o_revision text, o_status int, o_class text,
                 o_sheet text, o_height double precision, o_width double precision, o_case int, o_case_name text,
                 o_read_only boolean, o_client_id text, o_version bigint, o_changed_by text, o_changed_at text,
                 o_pos bigint, o_snapshot text, o_forgotten boolean, o_count bigint, o_kind text, o_changed text,
                 o_next text)
  LANGUAGE plpgsql STABLE
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE
  s pg_snapshot := pg_current_snapshot();
  v_pos bigint := least(pg_snapshot_xmin(s)::text::bigint, coalesce((SELECT max(xid) FROM changes), 0) + 1);
  v_forgotten boolean := p_since IS NULL OR p_since < (SELECT below FROM change_horizon WHERE id = 1)
                         OR p_since > pg_snapshot_xmax(s)::text::bigint;
  lo bigint := p_since;
  v_open bigint[] := '{}';
BEGIN
  IF p_snapshot IS NOT NULL THEN
    lo := pg_snapshot_xmax(p_snapshot::pg_snapshot)::text::bigint;
    v_open := ARRAY(SELECT x::text::bigint FROM pg_snapshot_xip(p_snapshot::pg_snapshot) x);
  END IF;
  RETURN QUERY
    WITH c AS (SELECT ch.kind, ch.ref FROM changes ch
                WHERE NOT v_forgotten AND ch.xid BETWEEN lo AND pg_snapshot_xmax(s)::text::bigint
               UNION ALL
               SELECT ch.kind, ch.ref FROM changes ch WHERE NOT v_forgotten AND ch.xid = ANY (v_open) AND ch.xid < lo
               LIMIT p_most + 1),
         n AS (SELECT count(*) AS n FROM c),
         k AS (SELECT DISTINCT c.kind, c.ref FROM c WHERE (SELECT n.n FROM n) <= p_most)
    -- Each row looked up by its key (a plan that holds for any size of store).
    SELECT d.server_ref, d.set_ref, d.name, d.revision, d.status, d.diagram_class,
           d.sheet_size, d.sheet_height, d.sheet_width, d.case_id, d.case_name, d.read_only, d.client_id,
           d.version, d.changed_by, d.changed_at,
           v_pos, s::text, v_forgotten, n.n, k.kind, k.ref, nx.server_ref
      FROM n LEFT JOIN k ON true
      LEFT JOIN LATERAL (
        SELECT r.id, r.set_id, r.server_ref,
               coalesce((SELECT ds.server_ref FROM document_sets ds WHERE ds.id = r.set_id), '') AS set_ref,
               r.name, r.revision, r.status, r.diagram_class, r.sheet_size, r.sheet_height, r.sheet_width, r.case_id,
               coalesce((SELECT pc.name FROM process_cases pc WHERE pc.id = r.case_id), '') AS case_name,
               r.read_only, r.client_id, r.version, r.changed_by, r.changed_at
          FROM documents r WHERE k.kind = 'document' AND r.server_ref = k.ref LIMIT 1) d ON true
      LEFT JOIN LATERAL (SELECT x.server_ref FROM documents x
                          WHERE d.id IS NOT NULL AND coalesce(x.set_id, 0) = coalesce(d.set_id, 0)
                            AND lower(x.name) > lower(d.name)
                          ORDER BY lower(x.name), x.id LIMIT 1) nx ON true;
END $$;

-- Nobody listens any more: a window looks at the sequence on its own
-- timer. A notice made every committing change wait for the one before
-- (the server orders notices under one lock held until commit) and woke
-- every listening server process for each change.
DROP TRIGGER documents_changed ON documents;
DROP TRIGGER document_sets_changed ON document_sets;
DROP TRIGGER roles_changed ON roles;
DROP TRIGGER workgroup_changed ON workgroup;
DROP FUNCTION announce_change();

-- A rename locks its row and updates it in one subtransaction (the one
-- that catches a name taken meanwhile). Locked by the transaction and
-- updated by a subtransaction of it, the row's new version would carry a
-- multixact, which every later reader of the row must look up.
CREATE OR REPLACE FUNCTION rename_document(p_ref text, p_version bigint, p_name text) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename documents');
  BEGIN
    d := lock_document(p_ref, p_version);
    PERFORM check_name(p_name);
    IF d.name = p_name THEN RETURN; END IF;
    IF d.read_only THEN PERFORM refuse(format('"%s" is read-only and cannot be renamed.', d.name)); END IF;
    PERFORM require_new_document_name(d.set_id, p_name, d.id);
    UPDATE documents SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = d.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_document_name(d.set_id, p_name, d.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename', p_ref, d.name || ' -> ' || p_name);
END $$;
CREATE OR REPLACE FUNCTION rename_set(p_ref text, p_version bigint, p_name text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE s document_sets;
BEGIN
  PERFORM require_role(ARRAY['author'], 'rename document sets');
  BEGIN
    s := lock_set(p_ref, p_version);
    PERFORM check_name(p_name);
    -- The name as it was: nothing to do, nothing to record.
    IF s.name = p_name THEN RETURN; END IF;
    PERFORM require_new_set_name(p_name, s.id);
    UPDATE document_sets SET name = p_name, version = version + 1, changed_by = session_user, changed_at = stamp()
      WHERE id = s.id;
  EXCEPTION WHEN unique_violation THEN
    PERFORM require_new_set_name(p_name, s.id);
    RAISE;
  END;
  INSERT INTO history (action, server_ref, detail) VALUES ('Rename set', p_ref, p_name);
END $$;

REVOKE ALL ON change_horizon FROM PUBLIC;
REVOKE ALL ON SEQUENCE change_positions FROM PUBLIC;
REVOKE ALL ON FUNCTION change_position(), change_state(bigint, text, bigint[]), changes_since(bigint, text, int) FROM PUBLIC;
DO $$
DECLARE l record;
BEGIN
  FOR l IN SELECT login FROM docmanager.roles WHERE EXISTS (SELECT 1 FROM pg_roles WHERE rolname = login) LOOP
    EXECUTE format('GRANT SELECT ON docmanager.change_horizon TO %I', l.login);
    EXECUTE format('GRANT EXECUTE ON FUNCTION docmanager.change_position(), docmanager.change_state(bigint, text, bigint[]),'
                   ' docmanager.changes_since(bigint, text, int) TO %I', l.login);
  END LOOP;
END $$;
RESET ROLE;
)sql";

// The FOR UPDATE pass must stay first: its locks keep the rows as checked until the history and
// the update are written. For the offending row, lock_document raises if it is gone or its version
// differs, and the next test if the step does not apply, so read-only is the one reason left for
// the last refusal. Withdrawing a Checked document at version 7 records "Checked -> Current" and
// leaves it Current at version 8. change_status may be created before status_after because
// PL/pgSQL resolves the functions a body calls when it runs. status_after starts closed to PUBLIC
// and runs here with the owner's rights.
extern const char* const kPgSchemaV5 = R"sql(
SET LOCAL search_path = docmanager, pg_temp;
DO $$ BEGIN
  EXECUTE format('SET LOCAL ROLE %I',
    (SELECT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner WHERE n.nspname = 'docmanager'));
END $$;

-- The same checks in the same order, but over the whole request at once:
-- one statement finds the first row (in the request's order) that may not
-- change, and that row alone is checked as before, so the refusal names it
-- in the same words; then the history and the rows are written by one
-- statement each.
CREATE OR REPLACE FUNCTION change_status(p_step text, p_refs text[], p_versions bigint[]) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER
  SET search_path = docmanager, pg_temp
  AS $$
DECLARE d documents; v_to int; v_bad record;
BEGIN
  CASE p_step
    WHEN 'Submit' THEN PERFORM require_role(ARRAY['author'], 'submit documents');
    WHEN 'Check' THEN PERFORM require_role(ARRAY['checker'], 'check documents');
    WHEN 'Issue' THEN PERFORM require_role(ARRAY['issuer'], 'issue documents');
    WHEN 'Withdraw' THEN PERFORM require_role(ARRAY['author', 'checker', 'issuer'], 'withdraw documents');
    ELSE
      PERFORM require_role(ARRAY['author', 'checker', 'issuer', 'reader'], 'change statuses');
      PERFORM refuse('There is no such status step (Submit, Check, Issue or Withdraw).');
  END CASE;
  PERFORM check_rows(p_refs, p_versions, true);
  PERFORM 1 FROM documents WHERE server_ref = ANY (p_refs) ORDER BY id FOR UPDATE;
  SELECT r.ref, r.version INTO v_bad
    FROM unnest(p_refs, p_versions) WITH ORDINALITY AS r(ref, version, pos)
    LEFT JOIN documents x ON x.server_ref = r.ref
   WHERE x.id IS NULL OR x.version <> r.version OR status_after(p_step, x.status) IS NULL
      OR (p_step = 'Submit' AND x.read_only)
   ORDER BY r.pos LIMIT 1;
  IF FOUND THEN
    d := lock_document(v_bad.ref, v_bad.version);
    v_to := status_after(p_step, d.status);
    IF v_to IS NULL THEN
      PERFORM refuse(format('"%s" is %s: %s does not apply to it. No status was changed.', d.name,
                            status_name(d.status), p_step));
    END IF;
    PERFORM refuse(format('"%s" is read-only and cannot be submitted. No status was changed.', d.name));
  END IF;
  -- The history first, while the rows still hold the statuses they leave.
  INSERT INTO history (action, server_ref, detail)
    SELECT p_step, r.ref, status_name(x.status) || ' -> ' || status_name(status_after(p_step, x.status))
      FROM unnest(p_refs) WITH ORDINALITY AS r(ref, pos) JOIN documents x ON x.server_ref = r.ref
     ORDER BY r.pos;
  UPDATE documents x SET status = status_after(p_step, x.status), version = x.version + 1,
         changed_by = session_user, changed_at = stamp()
    FROM unnest(p_refs) AS r(ref) WHERE x.server_ref = r.ref;
END $$;

-- What a status step makes of a status, or NULL where it does not apply.
CREATE OR REPLACE FUNCTION status_after(p_step text, p_status int) RETURNS int LANGUAGE sql IMMUTABLE
  SET search_path = pg_catalog, pg_temp
  AS $$ SELECT CASE
      WHEN p_step = 'Submit' AND p_status = 1 THEN 2
      WHEN p_step = 'Check' AND p_status = 2 THEN 3
      WHEN p_step = 'Issue' AND p_status = 3 THEN 4
      WHEN p_step = 'Withdraw' AND p_status IN (2, 3) THEN 1 END $$;
REVOKE ALL ON FUNCTION status_after(text, int) FROM PUBLIC;
RESET ROLE;
)sql";

}  // namespace qn::demo
